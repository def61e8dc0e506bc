/*
 * Shows blogs as a sorted table and turns a double click into the path of that contact's blog. For
 * each new object setPath builds a fresh KBlogModel and puts it behind one lasting sort proxy,
 * then restoreState applies the stored header layout. From then on the header's own signals save
 * each change of order, width or sorting, and they are cut while a layout is being restored.
 */
#include "blog/ui/wblogview.h"

#include "blog/kblogmodel.h"
#include "blog/ui/kblogdelegate.h"
#include "core/kitemroles.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "widgets/wheaderview.h"
#include "widgets/wtoolbar.h"
#include "widgets/wtreeview.h"

#include <QAction>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

WBlogView::WBlogView(QWidget *parent)
    : QWidget(parent)
{
    mToolBar = new WToolBar(Qt::ToolButtonTextBesideIcon, this);
    QAction *home = mToolBar->addAction(pngIcon(QStringLiteral(":/actions/home.png")), tr("Home"));
    mToolBar->addSeparator();
    QAction *comment = mToolBar->addAction(pngIcon(QStringLiteral(":/actions/addcomment")), tr("Add comment"));
    home->setEnabled(false);
    comment->setEnabled(false);

    mProxy = new QSortFilterProxyModel(this);
    mProxy->setSortRole(SortRole);
    mProxy->setSortLocaleAware(true);
    mProxy->setDynamicSortFilter(true);

    mView = new WTreeView(this);
    mView->setFrameShape(QFrame::NoFrame);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->setSortingEnabled(true);
    mView->setRootIsDecorated(false);
    mView->setModel(mProxy);
    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    mView->setItemDelegate(new KBlogDelegate(mView));
    mView->setHeader(new WHeaderView(Qt::Horizontal, mView));
    connect(mView, &QAbstractItemView::doubleClicked, this, &WBlogView::indexDoubleClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mView, 1);
}

WBlogView::~WBlogView()
{
    // The model goes with the members, before the QWidget base deletes its child proxy, so the
    // proxy lets go of it first.
    mProxy->setSourceModel(nullptr);
}

void WBlogView::setPath(const QString &path)
{
    KObject *object = KCurrentNetwork::objectFromPath(path);
    // Asking for the object already shown changes nothing, so its model stays in place. mObject
    // turns null when its object dies, so a later object is never mistaken for it.
    if (!object || object == mObject)
        return;
    mObject = object;
    KUserAcceptedSet *set = nullptr;
    // A group brings its own connected set; other objects get the connected set of the accepted
    // list. Without a user list or an accepted list the set stays null, and the model is built
    // with null.
    if (auto *group = qobject_cast<KGroup *>(object))
        set = group->connectedUserSet();
    else if (KUserList *users = KCurrentNetwork::users())
        set = users->acceptedList() ? users->acceptedList()->connectedSet() : nullptr;
    // The assignment below deletes the old model, so the proxy is detached before it and attached
    // again once the new model is complete.
    mProxy->setSourceModel(nullptr);
    mModel = std::make_unique<KBlogModel>(set);
    mProxy->setSourceModel(mModel.get());
    restoreState();
}

void WBlogView::followHeader(bool follow)
{
    QHeaderView *header = mView->header();
    if (follow) {
        connect(header, &QHeaderView::sectionMoved, this, &WBlogView::saveState);
        connect(header, &QHeaderView::sectionResized, this, &WBlogView::saveState);
        connect(header, &QHeaderView::sortIndicatorChanged, this, &WBlogView::saveState);
    } else {
        disconnect(header, &QHeaderView::sectionMoved, this, &WBlogView::saveState);
        disconnect(header, &QHeaderView::sectionResized, this, &WBlogView::saveState);
        disconnect(header, &QHeaderView::sortIndicatorChanged, this, &WBlogView::saveState);
    }
}

void WBlogView::restoreState()
{
    // Restoring resizes and moves sections, which would call saveState midway and store a
    // half-applied layout. Cutting the connections first also keeps a second restoreState from
    // connecting them twice.
    followHeader(false);
    QSettings *settings = KCurrentNetwork::settings();
    const QByteArray state = settings ? settings->value(QLatin1String(StateKey)).toByteArray() : QByteArray();
    if (!state.isEmpty()) {
        mView->header()->restoreState(state);
    } else {
        // Room for a title and a name, and for the whole date and its column's title.
        const int character = fontMetrics().averageCharWidth();
        // Widths follow the font: at an average character width of 7 pixels these columns get 252,
        // 154 and 168 pixels.
        mView->header()->resizeSection(KBlogModel::LastPostColumn, 36 * character);
        mView->header()->resizeSection(KBlogModel::UserColumn, 22 * character);
        mView->header()->resizeSection(KBlogModel::LastModificationColumn, 24 * character);
    }
    followHeader(true);
}

void WBlogView::saveState()
{
    if (QSettings *settings = KCurrentNetwork::settings())
        settings->setValue(QLatin1String(StateKey), mView->header()->saveState());
}

void WBlogView::indexDoubleClicked(const QModelIndex &index)
{
    auto *contact = index.data(KBlogModel::UserRole).value<KUserAccepted *>();
    if (!contact)
        return;
    // A contact in no group, or a list whose group went, has no group segment: "?".
    QString group = QStringLiteral("?");
    if (!mObject) {
    } else if (mObject->id() < 0) {
        // A negative id is not used as a group segment: the contact's first group stands in,
        // though he may be in several.
        const QList<KGroup *> groups = contact->groups();
        if (!groups.isEmpty())
            group = QString::number(groups.first()->id()) + u':' + groups.first()->title();
    } else {
        group = QString::number(mObject->id()) + u':' + mObject->title();
    }
    KObject *all = KCurrentNetwork::objectFromPath(QStringLiteral("blog://-1:"));
    const QString root = QStringLiteral("-1:") + (all ? all->title() : QString());
    emit pathRequested(QStringLiteral("blog://") + root + u'/' + group + u'/' + QString::number(contact->id()) + u':'
                       + contact->title());
}
