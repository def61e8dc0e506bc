/*
 * Builds the pane from a tool bar, the network tree and an advertising banner, and joins them by
 * signals. The search text and the menu choices go to the tree's slots, and signals of the tree
 * come back to keep the field and the check marks in step. Requests for a path leave through
 * pathRequested, either passed on from the tree or made up by activateGroup once a group editor
 * reports its group. The banner is made on the first show, so code using it must cope with null
 * before that.
 */
#include "mainwindow/ui/wnetworkusers.h"

#include "core/kitemroles.h"
#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "mainwindow/knetworkviewmodel.h"
#include "mainwindow/ui/wnetworkview.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/ui/wgroupedit.h"
#include "users/ui/winviteuser.h"
#include "users/ui/wjoinquorl.h"
#include "widgets/kbuttonaction.h"
#include "widgets/wlineedit.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwebbox.h"
#include "widgets/wwebview.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The width the picture really gets when 64 by 64 is asked for. An icon does not enlarge a smaller
// picture, so one of 24 pixels gives 24 and, with the 16 added by the callers, a button 40 wide.
int pictureWidth(const QString &name)
{
    return pngIcon(name).actualSize(QSize(64, 64)).width();
}
} // namespace

// Members are initialised in the header's order, in which mModel precedes mView, because the view
// takes the model in its constructor.
WNetworkUsers::WNetworkUsers(KNetwork *network, QWidget *parent)
    : QFrame(parent)
    , mNetwork(network)
    , mModel(new KNetworkViewModel(network, this))
    , mView(new WNetworkView(mModel, this))
    , mSearch(new WLineEdit(WLineEdit::FILTER, this))
    , mAddAction(new QAction(pngIcon(QStringLiteral(":/actions/add.png")), tr("Add"), this))
    , mDisplayAction(new QAction(pngIcon(QStringLiteral(":/actions/display")), tr("Display"), this))
    , mAdvertisingCaption(new QLabel(tr("Advertising"), this))
{
    setFrameStyle(QFrame::StyledPanel);
    setMinimumWidth(212);
    auto *viewLayout = new QVBoxLayout;
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(mView);
    connect(mView, &WNetworkView::pathRequested, this, &WNetworkUsers::pathRequested);

    auto *add = new QMenu(this);
    add->addAction(pngIcon(QStringLiteral(":/actions/creategroup.png")), tr("Create category"), this,
                   &WNetworkUsers::createGroup);
    add->addAction(pngIcon(QStringLiteral(":/icons/quorl")), tr("Create community"), this, &WNetworkUsers::createQuorl);
    add->addAction(pngIcon(QStringLiteral(":/icons/quorl")), tr("Join community"), this, &WNetworkUsers::joinQuorl);
    add->addAction(pngIcon(QStringLiteral(":/actions/inviteuser.png")), tr("Add user"), this, &WNetworkUsers::addUser);
    add->addSeparator();
    mAddAction->setMenu(add);

    auto *display = new QMenu(this);
    // The mark is set before the connection is made, so building the menu calls no setter and
    // writes no setting. Later a click runs toggled, then the setter and, for the three kept
    // actions, the view's signal back to setChecked. The round ends there, since setChecked with
    // an unchanged value emits nothing.
    auto flag = [this, display](const QString &text, bool checked, void (WNetworkView::*slot)(bool)) {
        QAction *action = display->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::toggled, mView, slot);
        return action;
    };
    QAction *unconnected = flag(tr("Display unconnected users"), mView->isShowingUnconnectedUsers(),
                                &WNetworkView::setShowUnconnectedUsers);
    QAction *invited =
        flag(tr("Display invited users"), mView->isShowingInvitedUsers(), &WNetworkView::setShowInvitedUsers);
    QAction *banned =
        flag(tr("Display banned users"), mView->isShowingBannedUsers(), &WNetworkView::setShowBannedUsers);
    flag(tr("Group unconnected users"), mView->isGroupingUnconnectedUsers(), &WNetworkView::setGroupUnconnectedUsers);
    // The marks follow changes made elsewhere, the view's own menu among them.
    connect(mView, &WNetworkView::showUnconnectedUsers, unconnected, &QAction::setChecked);
    connect(mView, &WNetworkView::showInvitedUsers, invited, &QAction::setChecked);
    connect(mView, &WNetworkView::showBannedUsers, banned, &QAction::setChecked);
    display->addSeparator();

    auto *sorts = new QActionGroup(display);
    // The actions share an exclusive group, so checking one unchecks the other. The connection is
    // to triggered, not toggled, because toggled would also fire for the action losing its mark
    // and run its slot.
    auto sort = [this, display, sorts](const QString &text, int role, void (WNetworkView::*slot)()) {
        QAction *action = display->addAction(text);
        action->setCheckable(true);
        action->setChecked(mView->sortingType() == role);
        sorts->addAction(action);
        connect(action, &QAction::triggered, mView, slot);
    };
    sort(tr("Sort by name"), SortByNameRole, &WNetworkView::sortByName);
    sort(tr("Sort by last connection date"), SortByConnectionDateRole, &WNetworkView::sortByConnexionDate);
    sort(tr("Sort by invitation date"), SortByCreationDateRole, &WNetworkView::sortByCreationDate);
    sort(tr("Sort by status"), SortByStatusRole, &WNetworkView::sortByStatus);
    display->addSeparator();

    QMenu *format = display->addMenu(tr("User name format"));
    auto *formats = new QActionGroup(format);
    auto name = [this, format, formats](const QString &text, int type, void (WNetworkView::*slot)()) {
        QAction *action = format->addAction(text);
        action->setCheckable(true);
        action->setChecked(mView->userNameType() == type);
        formats->addAction(action);
        connect(action, &QAction::triggered, mView, slot);
    };
    name(tr("Surname"), 0, &WNetworkView::displayBySurname);
    name(tr("Surname (user name)"), 1, &WNetworkView::displayByBoth);
    mDisplayAction->setMenu(display);

    auto *toolBar = new WToolBar(Qt::ToolButtonIconOnly, this);
    mSearch->setHintText(tr("Search user"));
    mSearch->setFrame(false);
    mSearch->setFlat(true);
    connect(mSearch, &QLineEdit::textChanged, mView, &WNetworkView::setFilter);
    // Blanks can empty the filter too: if the text goes from "ann" to a single space, the trimmed
    // filter is empty and the field is cleared of the space. The textChanged this causes finds the
    // filter unchanged and stops.
    connect(mView, &WNetworkView::filterCleared, mSearch, &QLineEdit::clear);
    toolBar->addWidget(mSearch);
    toolBar->addSpace();
    auto *addButton = new KButtonAction(this, mAddAction);
    auto *displayButton = new KButtonAction(this, mDisplayAction);
    toolBar->addAction(addButton);
    toolBar->addAction(displayButton);
    toolBar->setContentsMargins(0, 0, 0, 0);
    if (QWidget *button = toolBar->widgetForAction(addButton))
        button->setFixedWidth(pictureWidth(QStringLiteral(":/actions/inviteuser.png")) + 16);
    if (QWidget *button = toolBar->widgetForAction(displayButton))
        button->setFixedWidth(pictureWidth(QStringLiteral(":/actions/display")) + 16);
    // At its narrowest the pane still shows the search field's whole hint beside the buttons,
    // in any language and font.
    const int toolBarWidth = toolBar->sizeHint().width() - mSearch->sizeHint().width() + mSearch->hintWidth();
    // The 212 set above is a floor, raised when the tool bar needs more. With a tool bar hint of
    // 260, of which the field takes 120, and a hint text needing 150, the bar needs 290; a frame
    // of 1 on both sides makes that 292.
    setMinimumWidth(qMax(minimumWidth(), toolBarWidth + 2 * frameWidth()));

    mAdvertisingCaption->setIndent(4);
    mAdvertisingCaption->setEnabled(false);
    // Kept as a member because createAdvertising adds the banner below the caption later.
    mBannerLayout = new QVBoxLayout;
    mBannerLayout->setContentsMargins(0, 0, 0, 0);
    mBannerLayout->addWidget(mAdvertisingCaption);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addLayout(viewLayout);
    layout->addLayout(mBannerLayout);
}

WNetworkUsers::~WNetworkUsers() = default;

// The first show makes the banner. From then on mAdvertising is set, so later shows keep it and
// the page it holds.
void WNetworkUsers::showEvent(QShowEvent *event)
{
    if (!mAdvertising)
        createAdvertising();
    QFrame::showEvent(event);
}

void WNetworkUsers::createAdvertising()
{
    mAdvertising = new WWebBox(this);
    mAdvertising->setFixedSize(234, 60);
    connect(mAdvertising, &WWebBox::linkClicked, this, &WNetworkUsers::callLink);
    // A link the page refuses to follow ends a load too: only a load that failed counts.
    connect(mAdvertising, &WWebBox::loadEnded, this, &WNetworkUsers::verifyAdvertising);
    mBannerLayout->addWidget(mAdvertising);
    // Made while the pane is being shown: shown at once, not on the next turn of the loop.
    mAdvertising->show();
    mAdvertising->load(QUrl(KTranslator::websiteUrl(QStringLiteral("advertising"))));
}

QMenu *WNetworkUsers::addMenu() const
{
    return mAddAction->menu();
}

QMenu *WNetworkUsers::displayMenu() const
{
    return mDisplayAction->menu();
}

void WNetworkUsers::selectPath(const QString &path)
{
    mView->selectPath(path);
}

// The banner counts as visible only while the pane does, so a hidden pane fetches nothing. Before
// the first show the pointer is null and the call does nothing.
void WNetworkUsers::reloadAdvertising()
{
    // The page asked for again: a "Not available" in its place would only show itself again.
    if (mAdvertising && mAdvertising->isVisible())
        mAdvertising->load(QUrl(KTranslator::websiteUrl(QStringLiteral("advertising"))));
}

void WNetworkUsers::addUser()
{
    WInviteUser::inviteNew(nullptr);
}

void WNetworkUsers::createGroup()
{
    WGroupEdit *editor = WGroupEdit::createGroup(this);
    connect(editor, &WGroupEdit::groupCreated, this, &WNetworkUsers::activateGroup);
}

void WNetworkUsers::createQuorl()
{
    WGroupEdit *editor = WGroupEdit::createQuorl(this);
    connect(editor, &WGroupEdit::groupCreated, this, &WNetworkUsers::activateGroup);
}

void WNetworkUsers::joinQuorl()
{
    auto *wizard = new WJoinQuorl(this);
    wizard->show();
}

void WNetworkUsers::activateGroup(KGroup *group)
{
    if (!group)
        return;
    const QString page = group->connectedUsers().isEmpty() ? QStringLiteral("users") : QStringLiteral("folders");
    KObject *all = KNetwork::objectFromPath(page + QLatin1String("://-1"));
    emit pathRequested(page + QLatin1String("://-1:") + (all ? all->title() : QString()) + u'/'
                       + QString::number(group->id()) + u':' + group->title());
}

void WNetworkUsers::verifyAdvertising(bool ok)
{
    if (ok || !mAdvertising)
        return;
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::Text);
    // A page that came but did not load says so in its view; a fetch that failed needs no browser.
    if (mAdvertising->shows() == WWebBox::Page)
        mAdvertising->view()->setHtml(QStringLiteral("<html><body><font color=\"%1\">%2</font></body></html>")
                                          .arg(disabled.name(), tr("Not available")));
    else
        mAdvertising->showText(tr("Not available"), disabled);
}

void WNetworkUsers::callLink(const QUrl &url)
{
    // Only the website's pages, http, https and mail links leave; nothing opens inside.
    KLinkOpener::open(url);
}

void WNetworkUsers::paintEvent(QPaintEvent *)
{
    // The frame is the pane's own: one light border around it.
    QPainter painter(this);
    // The row drawn on is the one pixel of layout spacing under the tree: bottom() is the tree's
    // own last row, so one more is the gap. From 1 to width() - 2 the line stops short of the
    // border's columns.
    if (mAdvertising && mAdvertising->isVisible()) {
        const int y = mView->geometry().bottom() + 1;
        painter.setPen(QColor(200, 200, 200));
        painter.drawLine(1, y, width() - 2, y);
    }
    painter.setPen(QColor(204, 204, 204));
    // A one pixel pen draws a rectangle one wider and one higher than its size. Without the - 1
    // the right and bottom sides would fall outside the pane.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
