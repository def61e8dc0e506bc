/*
 * Shows a path in the item view and turns the search field into requests for other paths.
 * setPath() has createModel() choose the model, connects it, gives it the path and passes it to
 * the view with a delegate. startSearch() does not show results itself: it emits pathRequested,
 * the same signal that the models' own requests go out by, and the results appear once setPath()
 * is called with that path.
 */
#include "shares/ui/wfolders.h"

#include "network/kcurrentnetwork.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/ksearchitemmodel.h"
#include "shares/kshareditemmodel.h"
#include "shares/ui/kshareditemdelegate.h"
#include "shares/kgroupmodel.h"
#include "shares/kusersetmodel.h"
#include "widgets/kvalidator.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wlineedit.h"
#include "widgets/wtoolbar.h"
#include "widgets/wview.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

namespace {
const QLatin1String kFoldersScheme("folders://");
const QLatin1String kSearchScheme("search://");
} // namespace

WFolders::WFolders(QWidget *parent)
    : WPageTab(parent)
    , mSearchField(new WLineEdit(WLineEdit::SEARCH))
    , mToolBar(new WToolBar)
    , mView(new WView)
{
    connect(mView, &WView::actionsChanged, this, &WFolders::updateActions);

    mSearchField->setFlat(true);
    mSearchField->setFixedWidth(140);
    mSearchField->setHintText(tr("Search files"));
    mSearchField->setMaxLength(64);
    // None of the characters that a file name cannot hold either.
    auto *validator = new KValidator(
        QRegularExpression(QStringLiteral("[^\\\\\\/\\:\\\"\\<\\>\\|]*"), QRegularExpression::CaseInsensitiveOption),
        this);
    mSearchField->setValidator(validator);
    connect(validator, &KValidator::invalid, this, &WFolders::searchEditingInvalid);
    mSearchField->installEventFilter(this);
    // The search button of the field says Return too.
    connect(mSearchField, &QLineEdit::returnPressed, this, &WFolders::startSearch);
    // Clearing the field runs a search with an empty text, which startSearch() takes as leaving
    // the results.
    connect(mSearchField, &WLineEdit::clearClicked, this, &WFolders::startSearch);

    mToolBar->addWidget(mSearchField);
    mToolBar->addWidget(new QLabel(QStringLiteral(" ")));
    mToolBar->addAction(mView->displayAction());
    // updateActions() replaces what follows this separator, so the toolbar's fixed parts have to
    // be added before it.
    mSeparator = mToolBar->addSeparator();

    setToolBarAndView(mToolBar, mView);
}

WFolders::~WFolders() = default;

KItemModel *WFolders::createModel(const QString &path)
{
    if (path.startsWith(kFoldersScheme)) {
        QStringList parts = path.mid(kFoldersScheme.size()).split(u'/');
        parts.removeFirst();
        // A path without a group counts as -1 and so gets the KUserSetModel.
        QString group = parts.isEmpty() ? QStringLiteral("-1") : parts.first();
        const QString user = parts.size() > 1 ? parts.at(1) : QString();
        group = group.section(u':', 0, 0);
        if (group.startsWith(u'?') || !user.isEmpty())
            return new KSharedItemModel;
        // A text that is no number becomes 0 and ends at the KGroupModel.
        const int id = group.toInt();
        if (id == -1 || id == -2 || id == -3)
            return new KUserSetModel;
        return new KGroupModel;
    }
    if (path.startsWith(kSearchScheme))
        return new KSearchItemModel;
    return nullptr;
}

void WFolders::setPath(const QString &path, const QVariant &argument)
{
    // The view takes the focus unless the argument of a folders path asks for the search field.
    QWidget *focusTarget = mView;
    KItemModel *model = createModel(path);
    if (path.startsWith(kFoldersScheme)) {
        mSearchField->clear();
        if (argument.toString().startsWith(QLatin1String("focussearch:")))
            focusTarget = mSearchField;
    } else if (model) {
        KNetworkSearch *searches = KCurrentNetwork::search();
        // Puts the text of the shown search back into the field, so that it fits the results
        // however the path was reached.
        if (KSearch *search = searches ? searches->searchFromPath(path) : nullptr)
            mSearchField->setText(search->text());
    }
    KSharedItemDelegate *delegate = nullptr;
    if (model) {
        // Connected before the path is set, so that a request the model makes while taking the
        // path is not lost.
        connect(model, &KItemModel::pathRequested, this, &WPageTab::pathRequested);
        model->setPath(path, argument);
        delegate = new KSharedItemDelegate;
    }
    // For a path of another page both are null, which leaves the view without a model.
    mView->setModel(model, delegate);
    setFocusProxy(focusTarget);
    updateActions();
}

void WFolders::updateActions()
{
    mToolBar->replaceActionsAfter(mSeparator, mView->actions());
}

void WFolders::searchEditingInvalid()
{
    WError::showError(tr("Invalid filter"), tr("Filters cannot contain the following characters: \\/:\"<>|"), this,
                      mSearchField, true);
}

void WFolders::startSearch()
{
    KNetworkSearch *searches = KCurrentNetwork::search();
    if (!searches)

        return;
    const QString current = mView->currentPath();
    // Trims the text and joins runs of white space: "  a   b " is searched as "a b", and a text of
    // spaces alone counts as empty.
    const QString text = mSearchField->text().simplified();
    if (text.isEmpty()) {
        // Leaving the results goes back to the folders they were searched in.
        if (KSearch *shown = searches->searchFromPath(current))
            emit pathRequested(shown->scopePath(), QVariant());
        // With an empty text and no results shown there is nothing to leave, and the page stays as
        // it is.
        return;
    }
    // The path shown at this moment is passed along as the place to search in.
    KSearch *search = searches->newSearch(text, current);
    emit pathRequested(search->path(), QVariant());
}

bool WFolders::eventFilter(QObject *watched, QEvent *event)
{
    // The Down key moves from the field into the items. The event is not swallowed: it still goes
    // on to the base class.
    if (watched == mSearchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down)
        mView->setFocus(Qt::TabFocusReason);
    return WPageTab::eventFilter(watched, event);
}
