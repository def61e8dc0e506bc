/*
 * Keeps a tray icon, its tool tip and its menu in step with the network. Network, contact,
 * traffic, user and chat signals all end in set(), which works out the whole picture anew from the
 * present state and two alert flags, then passes a steady and a blink icon to setIcons(). A timer
 * swaps the two while there is a blink icon. Signing in makes on_network_stateChanged() connect to
 * that session's services before it calls set(). A double click also emits doubleClicked, which
 * set() points at the chat with waiting messages.
 */
#include "core/ui/ksystemtray.h"

#include "core/kactionlist.h"
#include "core/klog.h"
#include "core/ktranslator.h"
#include "core/klinkopener.h"
#include "core/pngpicture.h"
#include "network/knetwork.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/knetworkserver.h"
#include "transfers/knetworktraffic.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace {
const int kBlinkMs = 700;

QIcon picture(const char *path)
{
    return pngIcon(QString::fromLatin1(path));
}

// Three states: nullopt leaves the answer to the desktop, while true or false is the answer
// itself.
std::optional<bool> &availableOverride()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool KSystemTray::isAvailable()
{
    // Tests whether a choice was made, not what it is: an override of false must return false here
    // instead of asking the desktop.
    if (availableOverride())
        return *availableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void KSystemTray::setAvailableOverride(std::optional<bool> available)
{
    availableOverride() = available;
}

KSystemTray::KSystemTray(KNetwork *network)
    : mNetwork(network)
{
    mMenu = std::make_unique<QMenu>();
    // aOpen stands for the whole action list: when it is null the menu stays empty and mMediaPage
    // stays null, which on_network_stateChanged() checks for.
    if (KActionList::aOpen) {
        mMenu->addAction(KActionList::aOpen);
        mMenu->addAction(KActionList::aCloseNetwork);
        // The media server's start page in the desktop's browser, while signed in.
        mMediaPage = mMenu->addAction(tr("Private area in the browser"), this, [this] {
            // Looked up at each click rather than kept, since the services change with each
            // sign-in. A null anywhere in the chain leaves the address empty, and nothing opens.
            KNetworkServer *server = mNetwork && mNetwork->isOpened() ? mNetwork->server() : nullptr;
            KMediaService *media = server ? server->mediaServer() : nullptr;
            const QUrl address = media ? media->privateAreaAddress() : QUrl();
            if (!address.isEmpty())
                KLinkOpener::open(address);
        });
        mMediaPage->setEnabled(false);
        mMenu->addSeparator();
        mMenu->addAction(KActionList::aQuit);
        mMenu->setDefaultAction(KActionList::aOpen);
    }
    mIcon.setContextMenu(mMenu.get());

    if (mNetwork)
        connect(mNetwork, &KNetwork::stateChanged, this, &KSystemTray::on_network_stateChanged);
    connect(&mTimer, &QTimer::timeout, this, &KSystemTray::on_mTimer_timeout);
    connect(&mIcon, &QSystemTrayIcon::activated, this, &KSystemTray::on_mIcon_activated);

    // Called once by hand, so that a network already open gets its connections and the icon has a
    // picture before show().
    on_network_stateChanged();
    // Without a notification area nothing is shown; the sign-in dialog then keeps the
    // program (closing it while signed out quits).
    if (isAvailable())
        mIcon.show();
    else
        qCInfo(lcCore) << "No notification area: the tray icon is not shown";
}

KSystemTray::~KSystemTray()
{
    // mMenu is declared after mIcon and so is destroyed before it; the icon must let go of the
    // menu first.
    mIcon.setContextMenu(nullptr);
}

void KSystemTray::on_network_stateChanged()
{
    if (mMediaPage)
        mMediaPage->setEnabled(mNetwork && mNetwork->isOpened());
    if (mNetwork && mNetwork->isOpened()) {
        // The services are made anew at each sign-in and go at sign-out, taking these
        // connections with them.
        if (KUserList *users = mNetwork->users()) {
            if (KUserAcceptedList *contacts = users->acceptedList()) {
                // A state signal that comes twice in one session would connect again;
                // Qt::UniqueConnection keeps it to one connection. It works with member functions,
                // not with lambdas.
                connect(contacts, &KUserAcceptedList::userConnected, this, &KSystemTray::set, Qt::UniqueConnection);
                connect(contacts, &KUserAcceptedList::userDisconnected, this, &KSystemTray::set, Qt::UniqueConnection);
            }
        }
        if (KNetworkTraffic *traffic = mNetwork->traffic())
            connect(traffic, &KNetworkTraffic::trafficSpeedChanged, this, &KSystemTray::set, Qt::UniqueConnection);
        if (KNetworkChat *chat = mNetwork->chat()) {
            connect(chat, &KNetworkChat::messReceivedForVisualAlert, this, &KSystemTray::on_message,
                    Qt::UniqueConnection);
            connect(chat, &KNetworkChat::allMessRead, this, &KSystemTray::on_allMessRead, Qt::UniqueConnection);
        }
        if (KUserMe *me = mNetwork->me())
            connect(me, &KUser::modified, this, &KSystemTray::set, Qt::UniqueConnection);
    }
    set();
}

void KSystemTray::set()
{
    const int state = mNetwork ? mNetwork->state() : int(KNetwork::Closed);
    // A blink icon left null means no blinking: setIcons() then stops the timer.
    QIcon steady;
    QIcon blink;
    QString toolTip;
    switch (state) {
    case KNetwork::Opening:
        steady = picture(":/tray/closed_16x16.png");
        blink = picture(":/tray/opened_16x16.png");
        toolTip = tr("Connecting...");
        break;
    case KNetwork::Closing:
        steady = picture(":/tray/closed_16x16.png");
        blink = picture(":/tray/opened_16x16.png");
        toolTip = tr("Disconnecting...");
        break;
    case KNetwork::Opened: {
        int connected = 0;
        if (KUserList *users = mNetwork->users()) {
            if (KUserAcceptedList *contacts = users->acceptedList())
                connected = int(contacts->connectedUsers().size());
        }
        const KNetworkTraffic *traffic = mNetwork->traffic();
        toolTip = tr("%n connected user(s)", nullptr, connected) + QLatin1Char('\n')
            + tr("Download: %1").arg(KTranslator::formatSpeed(traffic ? traffic->downloadSpeed() : 0))
            + tr(", Upload: %1").arg(KTranslator::formatSpeed(traffic ? traffic->uploadSpeed() : 0));
        const KUserMe *me = mNetwork->me();
        // Any status but 0 counts as away; without a user object the available picture is used.
        steady = picture(me && me->status() != 0 ? ":/tray/away_16x16.png" : ":/tray/opened_16x16.png");
        // A double click leads to the chat whose badge blinks.
        KNetworkChat *chat = mNetwork->chat();
        // With both flags set the private badge wins. Once the private messages are read, the next
        // set() takes the public branch and moves both the badge and the double click there.
        if (mPrivateAlert) {
            blink = QIcon(alertIcon(steady, PrivateBadge));
            toolTip = tr("New private message");
            if (chat) {
                // The other chat's connection is removed first, so that one double click does not
                // lead to both windows.
                disconnect(this, &KSystemTray::doubleClicked, chat, &KNetworkChat::goToPublicChatWindow);
                connect(this, &KSystemTray::doubleClicked, chat, &KNetworkChat::goToPrivateChatWindow,
                        Qt::UniqueConnection);
            }
        } else {
            if (chat)
                disconnect(this, &KSystemTray::doubleClicked, chat, &KNetworkChat::goToPrivateChatWindow);
            if (mPublicAlert) {
                blink = QIcon(alertIcon(steady, PublicBadge));
                toolTip = tr("New public message");
                if (chat)
                    connect(this, &KSystemTray::doubleClicked, chat, &KNetworkChat::goToPublicChatWindow,
                            Qt::UniqueConnection);
            } else if (chat) {
                disconnect(this, &KSystemTray::doubleClicked, chat, &KNetworkChat::goToPublicChatWindow);
            }
        }
        break;
    }
    default:
        steady = picture(":/tray/closed_16x16.png");
        toolTip = tr("Disconnected");
        break;
    }
    setIcons(steady, blink);
    // An open tool tip would flicker on every speed update with an equal text.
    if (mIcon.toolTip() != toolTip)
        mIcon.setToolTip(toolTip);
}

// Starts over at the steady picture. With a blink icon the steady one shows for 700 ms, the blink
// one for the next 700 ms, and so on.
void KSystemTray::setIcons(const QIcon &steady, const QIcon &blink)
{
    mSteady = steady;
    mBlink = blink;
    mPhase = false;
    mIcon.setIcon(mSteady);
    if (mBlink.isNull())
        mTimer.stop();
    else
        mTimer.start(kBlinkMs);
}

void KSystemTray::on_mTimer_timeout()
{
    if (mBlink.isNull())
        return;
    mPhase = !mPhase;
    mIcon.setIcon(mPhase ? mBlink : mSteady);
}

QPixmap KSystemTray::alertIcon(const QIcon &icon, EBadge badge)
{
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels; what neither picture covers must be see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, icon.pixmap(16, 16, QIcon::Normal, QIcon::Off));
    painter.drawPixmap(0, 0,
                       pngPixmap(QString::fromLatin1(badge == PrivateBadge ? ":/tray/privatemsg_16x16.png"
                                                                           : ":/tray/publicmsg_16x16.png")));
    return pixmap;
}

void KSystemTray::on_mIcon_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    if (KActionList::aOpen)
        KActionList::aOpen->trigger();
    if (reason == QSystemTrayIcon::DoubleClick)
        emit doubleClicked();
}

// The flags do not count: three private messages set one flag, and a single allMessRead for
// private clears it. A type other than CHAT_PRIVATE is taken as public.
void KSystemTray::on_message(ECHATTYPE type)
{
    if (type == CHAT_PRIVATE)
        mPrivateAlert = true;
    else
        mPublicAlert = true;
    set();
}

void KSystemTray::on_allMessRead(ECHATTYPE type)
{
    if (type == CHAT_PRIVATE)
        mPrivateAlert = false;
    else
        mPublicAlert = false;
    set();
}
