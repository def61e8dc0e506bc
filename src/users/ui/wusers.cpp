/*
 * Shows the users of one set in a view and keeps the two display filters in step with the
 * settings. setPath resolves a path to a set, gives the view a new model and restores the filter
 * stored under the set's id. Checking or unchecking an entry leads to updateFilter, which applies
 * the filter and stores it under the same id.
 */
#include "users/ui/wusers.h"

#include "core/kobject.h"
#include "network/kcurrentnetwork.h"
#include "users/kusermodel.h"
#include "users/ui/kuserdelegate.h"
#include "widgets/wtoolbar.h"
#include "widgets/wview.h"

#include <QAction>
#include <QSettings>

namespace {

QString filterKey(qint32 id)
{
    return QStringLiteral("WUsers/Filter_%1").arg(id);
}

} // namespace

WUsers::WUsers(QWidget *parent)
    : WPageTab(parent)
    , mToolBar(new WToolBar(this))
    , mView(new WView(this))
{
    mView->setListIconSize(QSize(24, 16));
    connect(mView, &WView::actionsChanged, this, &WUsers::updateActions);
    mUnconnected = mView->addDisplayAction(tr("Show unconnected users"));
    mInvited = mView->addDisplayAction(tr("Show invited users"));
    for (QAction *entry : {mUnconnected, mInvited}) {
        entry->setCheckable(true);
        // Checked before the connection is made, so updateFilter does not run for the initial
        // state; it is called once after the loop.
        entry->setChecked(true);
        connect(entry, &QAction::toggled, this, &WUsers::updateFilter);
    }
    updateFilter();
    mToolBar->addAction(mView->displayAction());
    mSeparator = mToolBar->addSeparator();
    setToolBarAndView(mToolBar, mView);
}

WUsers::~WUsers() = default;

void WUsers::setPath(const QString &path, const QVariant &argument)
{
    // 0 means no set is shown, and updateFilter then stores nothing.
    mShownId = 0;
    KUserModel *model = nullptr;
    if (path.startsWith(QLatin1String("users://"))) {
        KObject *object = KCurrentNetwork::objectFromPath(path);
        if (object && (object->kind() == KObject::GROUP || object->kind() == KObject::USERSET)) {
            model = new KUserModel;
            mShownId = object->id();
        }
    }
    if (model) {
        connect(model, &KItemModel::pathRequested, this, &WPageTab::pathRequested);
        model->setPath(path, argument);
        QSettings *settings = KCurrentNetwork::settings();
        const QString filter = settings ? settings->value(filterKey(mShownId), QStringLiteral("C|U|O")).toString()
                                        : QStringLiteral("C|U|O");
        // Changing an entry runs updateFilter, which already writes under the new id. The filter
        // was read beforehand, so the second entry is still set from the stored value: "C|O"
        // unchecks the first entry and checks the second.
        mUnconnected->setChecked(filter.contains(u'U'));
        mInvited->setChecked(filter.contains(u'O'));
    }
    mView->setModel(model, model ? new KUserDelegate : nullptr);
    updateActions();
}

void WUsers::updateFilter()
{
    QString filter = QStringLiteral("C");
    if (mUnconnected->isChecked())
        filter += QStringLiteral("|U");
    if (mInvited->isChecked())
        filter += QStringLiteral("|O");
    // The letters form an alternation: with just the invited users checked it is "C|O". "C" is
    // part of it whatever is checked.
    mView->setFilter(QRegularExpression(filter));
    if (mShownId == 0)
        return;
    if (QSettings *settings = KCurrentNetwork::settings())
        settings->setValue(filterKey(mShownId), filter);
}

void WUsers::updateActions()
{
    // The display entry stands before the separator and so survives the replacement.
    mToolBar->replaceActionsAfter(mSeparator, mView->actions());
}
