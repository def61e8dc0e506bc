/*
 * Keeps the page, the navigation bar and the tree of the signed-in user's window on one path. A
 * request from the tree, the page, the chat, the bar or a shortcut goes through cdPath, which
 * records it in the history and passes it to goToPath; Back and Forward move the history and call
 * goToPath directly. goToPath falls back to earlier entries, then to the user's own profile, until
 * showPath finds a path that resolves. Window place and splitter position are read from the
 * network's settings at construction. The network may be null, so its uses are guarded.
 */
#include "mainwindow/ui/wnetworkwindow.h"

#include "chat/knetworkchat.h"
#include "core/kactionlist.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kobject.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "core/ui/ksystemtray.h"
#include "mainwindow/knavhistory.h"
#include "mainwindow/navigationpaths.h"
#include "mainwindow/ui/wnav.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wshortcutbar.h"
#include "mainwindow/ui/wstatusbar.h"
#include "network/knetwork.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/knetworkserver.h"
#include "profiles/ui/woptioncontainer.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/ui/winviteuser.h"
#include "widgets/wbarbutton.h"
#include "widgets/wdialog.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The separator flags of the shortcut bar: the first button is rounded on the left.
constexpr qint32 FirstButton = WBarButton::ROUNDED_LEFT | WBarButton::HOVER_SEPARATOR_RIGHT;
constexpr qint32 NextButton = WBarButton::HOVER_SEPARATOR_LEFT | WBarButton::HOVER_SEPARATOR_RIGHT;
} // namespace

// Order matters here: the history exists before the bar that takes it, the profile action before
// updateGenderMe gives it an icon, and the title before the stored geometry is restored through
// it. The panes are in the splitter before its state is restored, since a state describes the
// widgets already there.
WNetworkWindow::WNetworkWindow(KNetwork *network, QWidget *parent)
    : QWidget(parent,
              Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMinMaxButtonsHint)
    , mNetwork(network)
{
    mTitle = new WWindowTitle(this);
    KUserMe *me = network ? network->me() : nullptr;
    setWindowTitle((me ? me->title() : QString()) + QLatin1String(" - ") + tr("${FULLPRODUCTNAME}"));
    setWindowIcon(pngIcon(QStringLiteral(":/logos/small.png")));

    if (KNetworkChat *chat = network ? network->chat() : nullptr) {
        // The lambda lets cdPath fall back on its default argument. A direct connection to the
        // member function needs a signal that carries both values, as those of mNav and
        // mObjectPage do.
        connect(chat, &KNetworkChat::pathRequested, this, [this](const QString &path) { cdPath(path); });
        // A message that asks for the user's eye flashes the window until it is looked at.
        connect(chat, &KNetworkChat::messReceivedForVisualAlert, this, [this] { QApplication::alert(this, 0); });
    }

    mHistory = new KNavHistory(this);
    mNav = new WNav(mHistory, this);
    connect(mNav, &WNav::backRequested, this, &WNetworkWindow::cdBack);
    connect(mNav, &WNav::forwardRequested, this, &WNetworkWindow::cdForward);
    connect(mNav, &WNav::pathRequested, this, &WNetworkWindow::cdPath);

    mNetworkUsers = new WNetworkUsers(network, this);
    mNetworkUsers->setWindowTitle(tr("My Network"));
    connect(mNetworkUsers, &WNetworkUsers::pathRequested, this, [this](const QString &path) { cdPath(path); });
    mObjectPage = new WObjectPage(this);
    connect(mObjectPage, &WObjectPage::pathRequested, this, &WNetworkWindow::cdPath);

    mShortcutBar = new WShortcutBar(this);
    QAction *action =
        mShortcutBar->addButton(pngIcon(QStringLiteral(":/largeactions/newsharedfolder")), tr("My Shared Folders"),
                                this, &WNetworkWindow::goToMySharedFolder, FirstButton, false);
    action->setToolTip(tr("Select a new folder to share"));
    action = mShortcutBar->addButton(pngIcon(QStringLiteral(":/largeactions/transfers")), tr("My Transfers"), this,
                                     &WNetworkWindow::goToTransfers, NextButton, false);
    action->setToolTip(tr("View and manage your current transfers"));
    action = mShortcutBar->addButton(pngIcon(QStringLiteral(":/largeactions/searchfiles")), tr("Search files"), this,
                                     &WNetworkWindow::searchFiles, NextButton, false);
    action->setToolTip(tr("Search files into all your contacts"));
    // Kept in a member, unlike the neighbouring actions, because its icon follows the user's
    // gender; it starts with none and updateGenderMe supplies it just below.
    mProfileAction = mShortcutBar->addButton(tr("My Profile"), this, &WNetworkWindow::goToMyProfile, NextButton, false);
    mProfileAction->setToolTip(tr("Customize your own profile"));
    updateGenderMe();
    if (me)
        connect(me, &KUser::genderChanged, this, &WNetworkWindow::updateGenderMe);
    mInviteAction = mShortcutBar->addButton(pngIcon(QStringLiteral(":/largeactions/adduser")), tr("Invite"), this,
                                            &WNetworkWindow::inviteUser, NextButton, false);
    mInviteAction->setToolTip(tr("Invite new user to join you"));
    // The KActionList actions are shared pointers to actions made elsewhere and can be null at
    // this point; the button is then left out for the life of this window.
    if (KActionList::aOpenDownloadsFolder)
        mShortcutBar->addAction(KActionList::aOpenDownloadsFolder, NextButton, true);
    action = mShortcutBar->addButton(pngIcon(QStringLiteral(":/largeactions/contactus")), tr("Contact us"), this,
                                     &WNetworkWindow::contactUs, NextButton, true);
    action->setToolTip(tr("Ask for support from ${PRODUCTNAME}"));
    mShortcutBar->addStretch();

    mToolsButton = mTitle->addButton(pngIcon(QStringLiteral(":/title/options")), tr("Tools"));
    mQuitButton = mTitle->addButton(pngIcon(QStringLiteral(":/title/quit")), tr("Quit"));
    connect(mToolsButton, &QAbstractButton::clicked, this, &WNetworkWindow::launchToolsMenu);
    connect(mQuitButton, &QAbstractButton::clicked, this, &WNetworkWindow::launchQuitMenu);
    mToolsMenu = new QMenu(this);
    mToolsMenu->addAction(tr("Options"), this, &WNetworkWindow::launchOptions);
    // The media server's plain start address in the desktop's browser, which pairs there.
    mToolsMenu->addAction(tr("Private area in the browser"), this, [this] {
        // Looked up at each click and not at construction, so the entry uses the server and
        // address of that moment. A null anywhere in the chain ends in an empty address, and the
        // click then does nothing.
        KNetworkServer *server = mNetwork ? mNetwork->server() : nullptr;
        KMediaService *media = server ? server->mediaServer() : nullptr;
        const QUrl address = media ? media->privateAreaAddress() : QUrl();
        if (!address.isEmpty())
            KLinkOpener::open(address);
    });
    mToolsMenu->addAction(tr("About ${PRODUCTNAME}"), this, &WNetworkWindow::about);
    // Built once and reused at each opening. With both shared actions null the menu stays empty.
    mQuitMenu = new QMenu(this);
    if (KActionList::aCloseNetwork)
        mQuitMenu->addAction(KActionList::aCloseNetwork);
    if (KActionList::aQuit)
        mQuitMenu->addAction(KActionList::aQuit);

    mStatusBar = new WStatusBar(network, this);

    mRightPane = new QWidget(this);
    auto *right = new QVBoxLayout(mRightPane);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(mNav);
    right->addWidget(mObjectPage, 1);

    mSplitter = new QSplitter(this);
    mSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mSplitter->setChildrenCollapsible(false);
    mSplitter->addWidget(mNetworkUsers);
    mSplitter->addWidget(mRightPane);
    // Stretch goes to the right pane so that the page takes the room when the window grows. The
    // index is asked for after addWidget, as indexOf gives -1 for a widget the splitter does not
    // hold yet.
    mSplitter->setStretchFactor(mSplitter->indexOf(mRightPane), 1);
    // The position is stored as the handle moves, which is why the destructor writes the geometry
    // but not the splitter.
    connect(mSplitter, &QSplitter::splitterMoved, this, &WNetworkWindow::saveSplitter);
    QPalette splitterPalette = mSplitter->palette();
    splitterPalette.setColor(QPalette::Window, Qt::transparent);
    mSplitter->setPalette(splitterPalette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int gap = style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    layout->addSpacing(gap);
    layout->addWidget(mShortcutBar);
    layout->addSpacing(gap);
    layout->addWidget(mSplitter);
    layout->addWidget(mStatusBar);

    QSettings *settings = network ? network->settings() : nullptr;
    // The order of the three tests counts: the last one applies the stored geometry as it answers,
    // so it must not run when the screen it was kept for is gone. If any of them fails, the
    // default place below is used.
    if (!settings || !keptScreenIsHere(settings->value(QLatin1String(ScreenKey)))
        || !mTitle->restoreParentGeometry(settings->value(QLatin1String(GeometryKey)).toByteArray())) {
        // The middle five sixths of the desktop's free area.
        const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // A twelfth is cut from each side. A free area of 1200 by 900 loses 100 left and right and
        // 75 above and below, leaving 1000 by 750; the fallback area of 1024 by 768 gives 854 by
        // 640, the division rounding 85.3 down to 85.
        setGeometry(area.adjusted(area.width() / 12, area.height() / 12, -area.width() / 12, -area.height() / 12));
    }
    const QByteArray splitterState =
        settings ? settings->value(QLatin1String(SplitterKey)).toByteArray() : QByteArray();
    // An empty state means nothing was stored yet, and the splitter keeps the sizes it works out
    // from its widgets.
    if (!splitterState.isEmpty())
        mSplitter->restoreState(splitterState);
    qCInfo(lcMainWindow) << "main window made for" << (me ? me->title() : QString());
}

// The title and the other children can still be used in this body: QWidget's own destructor
// deletes them afterwards. The network's settings must still exist here if the network pointer is
// not null.
WNetworkWindow::~WNetworkWindow()
{
    // A window never shown (signed in at start-up and never opened) has no place of its
    // own yet: the one stored stays.
    QSettings *settings = mNetwork ? mNetwork->settings() : nullptr;
    if (settings && mWasShown) {
        settings->setValue(QLatin1String(GeometryKey), mTitle->saveParentGeometry());
        // Stored next to the geometry for keptScreenIsHere to compare at the next construction.
        // Both values describe the same moment, so they should be written together.
        if (QScreen *here = screen())
            settings->setValue(QLatin1String(ScreenKey), here->availableGeometry());
    }
}

// The match is exact on the free area, not on the screen's identity. A place kept with 1920 by
// 1040 free is refused once the taskbar is hidden and 1080 lines are free, and the window gets its
// default place. With no value stored the answer is true, so a geometry saved without its screen
// is still used.
bool WNetworkWindow::keptScreenIsHere(const QVariant &kept)
{
    // A place kept on another screen, or at another scale, does not fit this one: a window
    // squeezed onto a small screen would come back small on a large one.
    if (!kept.isValid())
        return true;
    // A value that is not a rectangle converts to a null one, which equals no real screen's area.
    const QRect area = kept.toRect();
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&area](const QScreen *screen) { return screen->availableGeometry() == area; });
}

void WNetworkWindow::bringToFront()
{
    // Clearing just the minimized bit keeps a maximized window maximized; setting the normal state
    // would shrink it. The window is then shown before it is raised and activated, because a
    // hidden window cannot take the focus.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void WNetworkWindow::focusObjectPage(Qt::FocusReason reason)
{
    mObjectPage->setFocus(reason);
}

QString WNetworkWindow::myPath(const QString &page) const
{
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    return page + QLatin1String("://?/?/") + QString::number(me ? me->id() : 0) + u':' + (me ? me->title() : QString());
}

QString WNetworkWindow::allUsersPath(const QString &page) const
{
    // The set's title is read from the set itself, which lives as long as the tree.
    const QString bare = page + QLatin1String("://-1");
    KObject *all = KNetwork::objectFromPath(bare);
    return bare + u':' + (all ? all->title() : QString());
}

// A string argument may begin with RemovePathArgument followed by a path to forget. That path
// leaves the history before the new one is pushed, so Back does not return to it. The argument is
// then passed on whole, prefix included, to the page.
void WNetworkWindow::cdPath(const QString &path, const QVariant &argument)
{
    // The type is checked first because a QVariant holding a number would also convert to text.
    if (argument.metaType().id() == QMetaType::QString) {
        const QString text = argument.toString();
        if (text.startsWith(RemovePathArgument))
            mHistory->removePath(text.mid(RemovePathArgument.size()));
    }
    mHistory->push(path);
    goToPath(path, argument);
}

// Moves the history's position and calls goToPath, not cdPath, which would push the path again as
// a new visit. The argument tells the page how it was reached.
void WNetworkWindow::cdBack()
{
    mHistory->back();
    goToPath(mHistory->currentPath(), int(NavigatedBack));
}

void WNetworkWindow::cdForward()
{
    mHistory->forward();
    goToPath(mHistory->currentPath(), int(NavigatedForward));
}

// Shows the path or the nearest substitute. With A, B and C visited and C gone, C is removed, then
// the path the history now stands on is tried, and so on. When no earlier entry is left the user's
// own profile is tried once, without being pushed to the history.
void WNetworkWindow::goToPath(const QString &path, const QVariant &argument)
{
    QString candidate = path;
    QVariant candidateArgument = argument;
    bool profileTried = false;
    // Each turn takes one path out of the history, so the loop is bounded by it; when even
    // my own profile does not resolve (the network is going) it stops there.
    for (int turn = 0; turn <= KNavHistory::MaxEntries + 1; ++turn) {
        if (showPath(candidate, candidateArgument))
            return;
        if (profileTried)
            break;
        // Read before the removal, which changes the history's position. Without an earlier entry
        // the profile is preferred, even if the history still holds a path further forward.
        const bool earlier = mHistory->canGoBack();
        mHistory->removePath(candidate);
        candidate = mHistory->currentPath();
        // The argument was meant for the path that failed, so a substitute is opened without one.
        candidateArgument = QVariant();
        if (!earlier || candidate.isEmpty()) {
            candidate = myPath(QStringLiteral("profile"));
            profileTried = true;
        }
    }
    qCWarning(lcMainWindow) << "no place to show for" << path;
}

// Tests the path before touching anything, so a failure leaves the page, the bar and the tree as
// they were while goToPath looks further. It does not change the history; callers do that.
bool WNetworkWindow::showPath(const QString &path, const QVariant &argument)
{
    if (!KNetwork::objectFromPath(path))
        return false;
    mObjectPage->openPath(path, argument);
    mNav->setPath(path);
    mNetworkUsers->selectPath(path);
    // Recorded before pathShown is emitted, so a receiver that asks the window finds the new
    // values.
    mShownPath = path;
    mShownArgument = argument;
    qCInfo(lcMainWindow) << "path shown" << path;
    emit pathShown(path, argument);
    return true;
}

void WNetworkWindow::goToMyProfile()
{
    const QString path = myPath(QStringLiteral("profile"));
    // Skips the visit when the history already stands on this page, which would otherwise be
    // pushed and opened again.
    if (path != mHistory->currentPath())
        cdPath(path);
}

void WNetworkWindow::goToMySharedFolder()
{
    const QString path = myPath(QStringLiteral("folders"));
    if (path != mHistory->currentPath())
        cdPath(path);
}

// Has no check against the current path, unlike goToMyProfile: using it again reopens the page and
// gives it the focus.
void WNetworkWindow::goToTransfers()
{
    cdPath(myPath(QStringLiteral("traffics")));
    focusObjectPage(Qt::OtherFocusReason);
}

void WNetworkWindow::searchFiles()
{
    // The argument travels through cdPath to the page's openPath. Being a string, it is also
    // tested there for the removal prefix.
    cdPath(allUsersPath(QStringLiteral("folders")), QString(FocusSearchArgument));
    focusObjectPage(Qt::OtherFocusReason);
}

void WNetworkWindow::goToPublicChat()
{
    cdPath(allUsersPath(QStringLiteral("chat")));
}

void WNetworkWindow::inviteUser()
{
    WInviteUser::inviteNew(this);
}

void WNetworkWindow::contactUs()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("help_contact"))));
}

void WNetworkWindow::launchOptions()
{
    // It deletes itself when closed.
    auto *options = new WOptionContainer(this);
    options->setCurrentPage(4);
    options->show();
}

void WNetworkWindow::launchToolsMenu()
{
    // The menu is a window of its own, so its place must be in screen coordinates. In a button 20
    // pixels high the bottom left is at y 19, which puts the menu at 21, just under the button.
    // exec returns when the menu closes.
    mToolsMenu->exec(mToolsButton->mapToGlobal(mToolsButton->rect().bottomLeft() + QPoint(0, 2)));
}

void WNetworkWindow::launchQuitMenu()
{
    mQuitMenu->exec(mQuitButton->mapToGlobal(mQuitButton->rect().bottomLeft() + QPoint(0, 2)));
}

// Runs once from the constructor and again when the user's gender changes. Any value other than
// GenderFemale, an unset one included, gets the second icon.
void WNetworkWindow::updateGenderMe()
{
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    if (!me)
        return;
    mProfileAction->setIcon(pngIcon(me->gender() == GenderFemale ? QStringLiteral(":/largeactions/editprofile_woman")
                                                                 : QStringLiteral(":/largeactions/editprofile_man")));
}

void WNetworkWindow::saveSplitter()
{
    if (QSettings *settings = mNetwork ? mNetwork->settings() : nullptr)
        settings->setValue(QLatin1String(SplitterKey), mSplitter->saveState());
}

// Shared by about and aboutLicense. It shows the dialog and returns at once, without waiting for
// an answer. The dialog is made to delete itself when closed, so a caller must not delete the
// pointer or keep it past that.
WDialog *WNetworkWindow::informationDialog(const QString &text, bool licenceLink)
{
    auto *dialog = new WDialog(QDialogButtonBox::Ok, this, WDialog::DELETE_ON_CLOSE | WDialog::MODAL);
    dialog->setTitle(tr("About ${PRODUCTNAME}"));
    // Version 2.1 with the branding "Home" reads "Version 2.1 - Home edition"; with no branding,
    // or no services instance to ask, it is just "Version 2.1".
    QString subTitle = tr("Version %1").arg(QCoreApplication::applicationVersion());
    const QString branding = KMainServices::instance() ? KMainServices::instance()->branding() : QString();
    if (!branding.isEmpty())
        subTitle += QLatin1String(" - ") + tr("%1 edition", "text for the branding").arg(branding);
    dialog->setSubTitle(subTitle);
    dialog->setPixmap(pngPixmap(QStringLiteral(":/logos/about.png")));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("aboutText"));
    // Set explicitly because both callers pass paragraphs in HTML. A plain text given here would
    // need its "<" and "&" escaped.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    layout->addWidget(label);
    // aboutLicense passes false, so the licence dialog does not offer a link to itself.
    if (licenceLink) {
        auto *link = new WLinkButton(tr("miniupnpc license"), dialog);
        link->setObjectName(QStringLiteral("licenceLink"));
        connect(link, &QAbstractButton::clicked, this, &WNetworkWindow::aboutLicense);
        layout->addWidget(link, 0, Qt::AlignLeft);
    }
    connect(dialog->buttonBox(), &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    dialog->show();
    return dialog;
}

WDialog *WNetworkWindow::about()
{
    // The tags stay outside tr(), so translators handle plain sentences and cannot break the
    // markup.
    const QString text = QLatin1String("<p>")
        + tr("${FULLPRODUCTNAME} lets you share files, chat and blog with the people you know, "
             "directly from computer to computer.")
        + QLatin1String("</p><p>") + tr("Copyright (c) Orvendal. All rights reserved.") + QLatin1String("</p><p>")
        + tr("This program is provided as is, without warranty of any kind. Share only files you have the right "
             "to share: you are responsible for what you make available to your contacts.")
        + QLatin1String("</p><p>") + tr("${FULLPRODUCTNAME} uses miniupnpc for UPnP management.")
        + QLatin1String("</p>");
    return informationDialog(text, true);
}

// The introduction alone goes through tr(); the licence keeps its published wording whatever the
// language.
WDialog *WNetworkWindow::aboutLicense()
{
    // The licence as the library is published with it (its Debian copyright file).
    const QString text =
        QLatin1String("<p>")
        + tr("${FULLPRODUCTNAME} uses miniupnpc for UPnP management, whose license is described below :")
        + QLatin1String(
            "</p><p>Copyright (c) 2005-2022 Thomas Bernard<br>All rights reserved.</p>"
            "<p>Redistribution and use in source and binary forms, with or without modification, are permitted "
            "provided that the following conditions are met:</p><ul>"
            "<li>Redistributions of source code must retain the above copyright notice, this list of conditions "
            "and the following disclaimer.</li>"
            "<li>Redistributions in binary form must reproduce the above copyright notice, this list of "
            "conditions and the following disclaimer in the documentation and/or other materials provided with "
            "the distribution.</li>"
            "<li>Neither the name of the University nor the names of its contributors may be used to endorse or "
            "promote products derived from this software without specific prior written permission.</li></ul>"
            "<p>THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS ``AS IS'' AND ANY EXPRESS OR "
            "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
            "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE HOLDERS OR CONTRIBUTORS BE "
            "LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES "
            "(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR "
            "PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN "
            "CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
            "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.</p>");
    return informationDialog(text, false);
}

bool WNetworkWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // The old state tells that the window is leaving the minimized state, whether to normal or
        // maximized. The event still goes on to QWidget below, which needs it for its own
        // handling.
        if (change->oldState() & Qt::WindowMinimized)
            mNetworkUsers->reloadAdvertising();
    }
    return QWidget::event(event);
}

void WNetworkWindow::showEvent(QShowEvent *event)
{
    mNetworkUsers->reloadAdvertising();
    // From here on the destructor stores the window's geometry.
    mWasShown = true;
    qCInfo(lcMainWindow) << "main window shown";
    QWidget::showEvent(event);
}

void WNetworkWindow::closeEvent(QCloseEvent *event)
{
    // Closing hides: the user stays signed in; the Quit menu signs out or quits. Without a
    // notification area nothing would bring a hidden window back: it is minimized instead.
    if (!KSystemTray::isAvailable()) {
        // An ignored close event leaves the window open; without this it would be hidden. The test
        // that follows avoids minimizing a window that already is.
        event->ignore();
        if (!isMinimized())
            showMinimized();
        return;
    }
    // The base class accepts the event and the window is hidden. The page and the history stay as
    // they are for bringToFront.
    QWidget::closeEvent(event);
}
