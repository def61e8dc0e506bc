/*
 * Builds the bar's widgets once in the constructor, connects the network's objects to the update
 * slots, then calls most of those slots by hand for the first state. The slots read presence,
 * contacts and relay state afresh from the network when told of a change; the unread flags are the
 * bar's own record, kept from the chat's signals. A click goes the other way, from a menu entry to
 * my user or from the unread link to a chat window. The relay's state is the status bar's message,
 * which this class paints itself.
 */
#include "mainwindow/ui/wstatusbar.h"

#include "core/klog.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "transfers/knetworktraffic.h"
#include "users/kuseracceptedlist.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "widgets/wlinkbutton.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

WStatusBar::WStatusBar(KNetwork *network, QWidget *parent)
    : QStatusBar(parent)
    , mNetwork(network)
{
    // Presence entries in menu order: Available, Away, Busy.
    mStatusGroup = new QActionGroup(this);
    mStatusGroup->setExclusive(true);
    int widest = 0;
    const QFontMetrics metrics(QApplication::font());
    for (const int status : {StatusAvailable, StatusAway, StatusBusy}) {
        QAction *entry = mStatusGroup->addAction(KUserMore::statusName(status));
        entry->setCheckable(true);
        // The entry carries its status number: updateStatusMe compares it with my status and
        // statusMeActionTriggered hands it on, so neither depends on the translated text.
        entry->setData(status);
        widest = qMax(widest, metrics.horizontalAdvance(entry->text()));
    }
    // setMenu does not take ownership of the menu; the bar, as its parent, deletes it.
    auto *menu = new QMenu(this);
    menu->addActions(mStatusGroup->actions());
    mStatusButton = new QToolButton(this);
    mStatusButton->setAutoRaise(true);
    mStatusButton->setMenu(menu);
    mStatusButton->setPopupMode(QToolButton::InstantPopup);
    mStatusButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mStatusButton->setIconSize(QSize(24, 16));
    // A fixed width keeps the items beside the button from shifting when the status changes. It is
    // the widest entry plus 48 pixels, 24 of them for the icon: a widest text of 60 gives 108.
    mStatusButton->setFixedWidth(widest + 48);

    auto *speeds = new QWidget(this);
    auto *row = new QHBoxLayout(speeds);
    row->setContentsMargins(0, 0, 0, 0);
    auto *downPicture = new QLabel(speeds);
    downPicture->setPixmap(pngPixmap(QStringLiteral(":/actions/resumedownload")));
    mDownloadSpeed = new QLabel(speeds);
    auto *upPicture = new QLabel(speeds);
    upPicture->setPixmap(pngPixmap(QStringLiteral(":/actions/resumeupload")));
    mUploadSpeed = new QLabel(speeds);
    row->addWidget(downPicture);
    row->addWidget(mDownloadSpeed);
    row->addWidget(upPicture);
    row->addWidget(mUploadSpeed);

    mUnreadLink = new WLinkButton(this);
    mUnreadLink->hide();
    mUsersLabel = new QLabel(this);
    mLeftSpacer = new QWidget(this);
    mRightSpacer = new QWidget(this);

    addWidget(mStatusButton);
    addWidget(mLeftSpacer, 1);
    addWidget(mUsersLabel);
    addWidget(mRightSpacer, 1);
    addWidget(speeds);
    // A message hides the items added with addWidget but not a permanent one, so the unread link
    // can still be clicked while the relay's state shows.
    addPermanentWidget(mUnreadLink);
    if (parent) {
        // The contacts text keeps near the middle however wide the window grows.
        const int spacer = qMax(0, int(parent->width() * 0.23 - mStatusButton->width()));
        // Both spacers get the same cap, taken from the parent's width at this moment: a parent of
        // 1000 pixels and a button of 108 give 230 - 108 = 122. A parent too narrow gives 0, never
        // a negative width.
        mLeftSpacer->setMaximumWidth(spacer);
        mRightSpacer->setMaximumWidth(spacer);
    }
    setSizeGripEnabled(false);
    setContentsMargins(0, 0, 0, 0);

    // The group tells triggered when the user picks an entry, not on setChecked, so updateStatusMe
    // can tick entries without setting the status again.
    connect(mStatusGroup, &QActionGroup::triggered, this, &WStatusBar::statusMeActionTriggered);
    connect(mUnreadLink, &QAbstractButton::clicked, this, &WStatusBar::openUnreadChat);
    // Each part of the network may be null here; its signals are then left unconnected and the
    // slots fall back on their own null checks.
    if (KUserMe *me = network ? network->me() : nullptr)
        connect(me, &KObject::modified, this, &WStatusBar::updateStatusMe);
    if (KUserAcceptedList *contacts = network && network->users() ? network->users()->acceptedList() : nullptr) {
        connect(contacts, &KUserAcceptedList::userConnected, this, &WStatusBar::updateStatusConnectedUsers);
        connect(contacts, &KUserAcceptedList::userDisconnected, this, &WStatusBar::updateStatusConnectedUsers);
    }
    if (KNetworkTraffic *traffic = network ? network->traffic() : nullptr)
        connect(traffic, &KNetworkTraffic::trafficSpeedChanged, this, &WStatusBar::updateStatusSpeed);
    if (KNetworkTunnel *tunnel = network ? network->tunnel() : nullptr)
        connect(tunnel, &KNetworkTunnel::stateChanged, this, &WStatusBar::updateStatusTunnelState);
    if (KNetworkChat *chat = network ? network->chat() : nullptr) {
        connect(chat, &KNetworkChat::messReceivedForVisualAlert, this, &WStatusBar::on_message);
        connect(chat, &KNetworkChat::allMessRead, this, &WStatusBar::on_allMessRead);
    }
    // The signals tell changes only, so the present state is fetched once; the speeds start at
    // zero until the first measure comes.
    updateStatusMe();
    updateStatusConnectedUsers();
    updateStatusTunnelState();
    updateStatusSpeed(0, 0);
}

WStatusBar::~WStatusBar() = default;

// Zero and negative counts read as nobody, and one has a text of its own without a number; 5 gives
// "5 connected users".
QString WStatusBar::connectedUsersText(int count)
{
    if (count <= 0)
        return tr("No user connected");
    if (count == 1)
        return tr("1 connected user");
    return tr("%1 connected users").arg(count);
}

void WStatusBar::updateStatusMe()
{
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    if (!me)
        return;
    mStatusButton->setIcon(me->icon());
    mStatusButton->setText(me->statusDisplayName());
    // The entry matching my status is ticked and the others are cleared; a status that is not in
    // the menu leaves none ticked.
    for (QAction *entry : mStatusGroup->actions())
        entry->setChecked(entry->data().toInt() == me->status());
}

// The button is not touched here: it follows when my user tells that it was modified.
void WStatusBar::statusMeActionTriggered(QAction *action)
{
    if (KUserMe *me = mNetwork ? mNetwork->me() : nullptr)
        me->setStatusByUser(action->data().toInt());
}

// The list is counted again at each arrival or departure rather than adding or taking one, so the
// number cannot drift from the list.
void WStatusBar::updateStatusConnectedUsers()
{
    KUserAcceptedList *contacts = mNetwork && mNetwork->users() ? mNetwork->users()->acceptedList() : nullptr;
    mUsersLabel->setText(connectedUsersText(contacts ? int(contacts->connectedUsers().size()) : 0));
}

void WStatusBar::updateStatusSpeed(qreal download, qreal upload)
{
    mDownloadSpeed->setText(KTranslator::formatSpeed(download));
    mUploadSpeed->setText(KTranslator::formatSpeed(upload));
}

void WStatusBar::updateStatusTunnelState()
{
    // Only a user reached through the relay cares how the relay is doing.
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    KNetworkTunnel *tunnel = mNetwork ? mNetwork->tunnel() : nullptr;
    if (!me || !me->address() || !me->address()->hasRelay() || !tunnel)
        return;
    // These messages have no time-out and stay until the state changes. Any other state clears the
    // message, which brings back the items it hid.
    switch (tunnel->state()) {
    case KNetworkTunnel::Unconnected: showMessage(tr("Pathmere connection retry scheduled")); break;
    case KNetworkTunnel::Connecting: showMessage(tr("Connecting to Pathmere...")); break;
    default: clearMessage(); break;
    }
}

// A flag, not a count: further messages of the same chat change nothing, and a type other than
// private or public sets no flag.
void WStatusBar::on_message(ECHATTYPE type)
{
    if (type == CHAT_PRIVATE)
        mPrivateUnread = true;
    else if (type == CHAT_PUBLIC)
        mPublicUnread = true;
    updateChatNotif();
}

// Only the chat that was read loses its flag. With both unread, reading the private one turns the
// link to the public one instead of hiding it.
void WStatusBar::on_allMessRead(ECHATTYPE type)
{
    if (type == CHAT_PRIVATE)
        mPrivateUnread = false;
    else if (type == CHAT_PUBLIC)
        mPublicUnread = false;
    updateChatNotif();
}

void WStatusBar::updateChatNotif()
{
    // The private chat comes first: its messages are addressed to me alone.
    if (mPrivateUnread)
        mUnreadTarget = CHAT_PRIVATE;
    else if (mPublicUnread)
        mUnreadTarget = CHAT_PUBLIC;
    else
        mUnreadTarget = -1;
    mUnreadLink->setText(mUnreadTarget < 0 ? QString() : tr("Unread message(s)"));
    // Visibility rests on -1 meaning none, so the chat types used as targets must not be negative.
    mUnreadLink->setVisible(mUnreadTarget >= 0);
}

// Opening the chat leaves the flags alone; the link goes when the chat reports its messages read
// through on_allMessRead.
void WStatusBar::openUnreadChat()
{
    if (mUnreadTarget < 0)
        return;
    KNetworkChat *chat = mNetwork ? mNetwork->chat() : nullptr;
    if (!chat)
        return;
    if (mUnreadTarget == CHAT_PRIVATE)
        chat->goToPrivateChatWindow();
    else
        chat->goToPublicChatWindow();
}

void WStatusBar::showEvent(QShowEvent *event)
{
    QStatusBar::showEvent(event);
    // A message given while the bar was hidden (the relay connecting at sign-in) did not
    // hide the items under it: given again now, it does.
    const QString message = currentMessage();
    if (!message.isEmpty()) {
        // The text was copied above because clearing empties currentMessage.
        clearMessage();
        showMessage(message);
    }
}

// The base class is not called, so neither its item frames nor its own message drawing appear; the
// child widgets paint themselves.
void WStatusBar::paintEvent(QPaintEvent *)
{
    const QString message = currentMessage();
    if (message.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // The text starts 6 pixels in and ends 12 before the right edge: a bar 400 wide gives 382. A
    // very narrow bar gives an empty area.
    const QRect area(6, 0, qMax(0, width() - 12 - 6), height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, message);
}
