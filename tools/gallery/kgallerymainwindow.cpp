/*
 * Builds the main window's pictures around one made-up signed-in network, held by a services
 * object that is created on first use and shared by them. The registering function at the end
 * hands the gallery a builder for each picture, and some entries also carry a hook that sends a
 * hover to the finished widget. Because the network is shared, a status, group or contact changed
 * for one picture is still there for the next, so the order of registration matters. Windows that
 * stand behind a dialog are handed to the services object, which deletes them once their dialog is
 * gone.
 */
#include "kgallery.h"

#include "chat/knetworkchat.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "mainwindow/knavhistory.h"
#include "mainwindow/ui/wnav.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "mainwindow/ui/wpath.h"
#include "mainwindow/ui/wshortcutbar.h"
#include "mainwindow/ui/wstatusbar.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "transfers/knetworktraffic.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "widgets/wdialog.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QDomDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
// A signed-in network for the main window's pictures: me, two groups and contacts, some
// connected, and an invitation; the window's tree registers the fixed sets.
class KGalleryWindowServices : public KMainServices
{
public:
    // The settings path is set before the network is made because QSettings applies a new path
    // only to objects created afterwards. Groups are applied before the contacts that name them by
    // id, and the connected states come last because they need the users to exist.
    KGalleryWindowServices()
        : KMainServices(qApp)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mData.path());
        mNetwork = new KNetwork;
        // Cut before the open answer is applied, so that nothing the answer sets off can start the
        // UPnP initialisation.
        QObject::disconnect(mNetwork, &KNetwork::initializeUPnP, mNetwork->upnp(), &KNetworkUPnP::runInit);
        QDomDocument doc;
        doc.setContent(QStringLiteral(
            "<answer><meid>1</meid><sid>S</sid><me><id>1</id><name>alice</name><gender>F</gender></me>"
            "<groups><group><id>0</id><name></name></group><group><id>12</id><name>Friends</name></group>"
            "<group><id>13</id><name>Family</name></group></groups></answer>"));
        mNetwork->applyOpenAnswer(doc.documentElement());
        const QStringList contacts{QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group>"),
                                   QStringLiteral("<accepteduser><id>8</id><name>carol</name><group>12</group>"),
                                   QStringLiteral("<accepteduser><id>9</id><name>dave</name><group>13</group>"),
                                   QStringLiteral("<invitemeuser><id>10</id><name>erin</name>")};
        for (const QString &xml : contacts) {
            QDomDocument user;
            // The closing tag is derived from the opening one: in "<accepteduser><id>7..." the
            // first '>' is at index 13, so mid(1, 12) gives "accepteduser" and "</accepteduser>"
            // is appended below.
            const QString tag = xml.mid(1, xml.indexOf(u'>') - 1);
            user.setContent(xml + QStringLiteral("</") + tag + u'>');
            mNetwork->users()->createUser(user.documentElement());
        }
        // Bob and carol become connected while dave, id 9, is left as created. The ids must name
        // accepted contacts, since the cast gives null for an object of another class.
        for (int id : {7, 8})
            qobject_cast<KUserAccepted *>(mNetwork->users()->userById(id))->setState(StateConnected, 0);
        mNetwork->setState(KNetwork::Opened, 0);
    }
    // Entries whose window is already gone are null here, and deleting null does nothing. The
    // temporary folder is a member, so it is removed only after this body, when the network has
    // finished with it.
    ~KGalleryWindowServices() override
    {
        // The windows go before the network they show.
        for (const QPointer<QWidget> &window : std::as_const(mKept))
            delete window.data();
        delete mNetwork;
    }
    // A window that stays behind a picture of one of its dialogs, until the dialog's
    // picture is done: the next picture deletes it, while its web views can still end
    // cleanly (not at the application's end).
    void keep(QWidget *window, QWidget *dialog)
    {
        purge();
        mKept.append(window);
        mDialogs.append(dialog);
    }
    void purge()
    {
        // Runs backwards because removeAt shifts the later entries down: removing index 1 of three
        // moves entry 2 to 1, which a forward loop would skip. Both lists lose the same index, so
        // they stay paired.
        for (qsizetype i = mKept.size() - 1; i >= 0; --i) {
            if (mDialogs.at(i).isNull()) {
                delete mKept.at(i).data();
                mKept.removeAt(i);
                mDialogs.removeAt(i);
            }
        }
    }

    QString dataLocation() const override { return mData.path(); }
    QString kernelDirectory() const override { return QCoreApplication::applicationDirPath(); }
    QString branding() const override { return mBranding; }
    void setBranding(const QString &branding) override { mBranding = branding; }
    // Left empty, so the branding stays whatever setBranding last gave.
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return qApp->findChild<KTranslator *>(); }
    KServerCommandList *commandList() const override { return nullptr; }
    // The same object serves as network and as session.
    KNetwork *network() const override { return mNetwork; }
    KSession *session() const override { return mNetwork; }
    bool isPresent() const override { return true; }
    // The style's folder and file icons, as the application object gives them.
    QAbstractFileIconProvider *fileIconProvider() const override
    {
        // Static, so the returned pointer stays valid after the call.
        static QFileIconProvider provider;
        return &provider;
    }

private:
    QTemporaryDir mData;
    KNetwork *mNetwork = nullptr;
    QString mBranding;
    // Parallel to mDialogs: the window at index i stays until the dialog at index i is destroyed.
    // QPointer turns null by itself at that moment, which is what purge tests.
    QList<QPointer<QWidget>> mKept;
    QList<QPointer<QWidget>> mDialogs;
};

// The first call needs the application object to exist, as the constructor passes it on as parent.
// Registering the pictures does not call this; building one does.
KGalleryWindowServices &services()
{
    static auto *instance = new KGalleryWindowServices;
    return *instance;
}

KNetwork *mainWindowNetwork()
{
    return services().network();
}

const QString kBobFolder = QStringLiteral("folders://-1:All users/12:Friends/7:bob/Music/Rock/Seventies/Live");

// The navigation bar alone, over a white strip the size of the object page's top.
QWidget *navBar(const QString &englishPath, int width, int hoverCrumb)
{
    const QString path = galleryPath(englishPath);
    auto *history = new KNavHistory;
    // Two entries are pushed, so the history holds an earlier place behind the path shown.
    history->push(QStringLiteral("news://?/?/1:Alice"));
    history->push(path);
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    // The history is made before the frame, so it is parented afterwards and is deleted with it.
    history->setParent(frame);
    auto *layout = new QVBoxLayout(frame);
    auto *nav = new WNav(history, frame);
    nav->setPath(path);
    layout->addWidget(nav);
    frame->resize(width, nav->sizeHint().height() + 20);
    // The hover hook receives only the frame, so the crumb number and the path view travel as
    // properties. A negative number sets neither.
    if (hoverCrumb >= 0) {
        frame->setProperty("hoverCrumb", hoverCrumb);
        frame->setProperty("path", QVariant::fromValue<QObject *>(nav->pathView()));
    }
    return frame;
}

// Hovers the given crumb (0 is the first slot, the up arrow while crumbs are hidden).
void hoverCrumb(QWidget *frame)
{
    auto *path = qobject_cast<WPath *>(frame->property("path").value<QObject *>());
    if (!path)
        return;
    const int slot = frame->property("hoverCrumb").toInt();
    int x = path->firstSlotWidth() / 2;
    // Slot 0 aims at the middle of the first slot. For slot 2 with firstVisible() at 3, x is the
    // first slot's width, plus the width of item 3, plus half of item 4. The slot must lie within
    // the items the path has.
    if (slot > 0) {
        x = path->firstSlotWidth();
        for (int i = path->firstVisible(); i < path->firstVisible() + slot - 1; ++i)
            x += path->items().at(i).width;
        x += path->items().at(path->firstVisible() + slot - 1).width / 2;
    }
    const QPoint at(x, path->height() / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(path->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(path, &move);
}

// State 1 plays an unread private message and traffic speeds, state 2 an away status with a
// message, and other values leave the bar as built.
QWidget *statusBar(int state)
{
    auto *frame = new QWidget;
    frame->resize(900, 40);
    frame->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(frame);
    layout->addStretch();
    auto *bar = new WStatusBar(mainWindowNetwork(), frame);
    layout->addWidget(bar);
    switch (state) {
    case 1:
        // Emitted after the bar is built, because a signal reaches only what is connected at that
        // moment.
        emit mainWindowNetwork()->chat()->messReceivedForVisualAlert(CHAT_PRIVATE);
        emit mainWindowNetwork()->traffic()->trafficSpeedChanged(182.4, 36.0);
        break;
    case 2:
        // This status stays on the shared network until mainWindow sets it back to available.
        mainWindowNetwork()->me()->setStatus(StatusAway);
        bar->showMessage(WStatusBar::tr("Connecting to Pathmere..."));
        break;
    default: break;
    }
    return frame;
}

WNetworkWindow *mainWindow(const QString &englishPath)
{
    const QString path = galleryPath(englishPath);
    services().purge();
    mainWindowNetwork()->me()->setStatus(StatusAvailable);
    auto *window = new WNetworkWindow(mainWindowNetwork(), nullptr);
    window->resize(1000, 640);
    window->cdPath(QStringLiteral("news://?/?/1:Alice"));
    // With an empty path the window stays on the news page opened just before.
    if (path.size())
        window->cdPath(path);
    return window;
}

// The answer elements a picture applies to the window's network, as the server sends them.
void apply(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    mainWindowNetwork()->updateObjectFromXml(doc.documentElement());
}

// Alice leads the community "Readers"; frank asks to join it: she sees him among its
// users, as one who invites her, with his message.
WNetworkWindow *joinRequest()
{
    // The group comes before the invitation that refers to it as 14, and its leader, 1, is the id
    // alice signed in with. Both are applied before the window is built.
    apply(QStringLiteral("<group><id>14</id><type>QUORL</type><name>Readers</name><leader>1</leader>"
                         "<state>ACCEPTED</state></group>"));
    apply(QStringLiteral("<invitemeuser><id>11</id><name>frank</name><gender>M</gender>"
                         "<message>Let me in, I read a lot</message><group>14</group></invitemeuser>"));
    return mainWindow(QStringLiteral("users://-1:All users/14:Readers"));
}

// Erin's invitation shown, then accepted: the page follows erin the new contact.
WNetworkWindow *acceptedInvitation()
{
    // Here the window is opened first, so the change arrives while the page is on show. The answer
    // reuses id 10, which ties the new contact to the invitation, and puts erin in group 12.
    WNetworkWindow *window = mainWindow(QStringLiteral("profile://-1:All users/-4:Received Invitations/10:Erin"));
    apply(QStringLiteral("<accepteduser><id>10</id><name>erin</name><gender>F</gender><group>12</group>"
                         "</accepteduser>"));
    return window;
}

// The title bar's Tools menu as a signed-in user opens it: Options, the private area in
// the browser, About.
QWidget *toolsMenu()
{
    services().purge();
    auto *window = new WNetworkWindow(mainWindowNetwork(), nullptr);
    QMenu *menu = window->toolsMenu();
    menu->adjustSize();
    auto *label = new QLabel;
    label->setPixmap(menu->grab());
    // The label holds its own pixmap of the menu, so the window can go before the picture is
    // taken.
    delete window;
    return label;
}

QWidget *aboutDialog(bool licence, const QString &branding)
{
    // The branding is set before the window is built and cleared before returning, so it applies
    // only while the window and dialog are being created.
    services().setBranding(branding);
    auto *window = new WNetworkWindow(mainWindowNetwork(), nullptr);
    WDialog *dialog = licence ? window->aboutLicense() : window->about();
    services().keep(window, dialog);
    services().setBranding(QString());
    return dialog;
}
} // namespace

// Only registers builders; no window or network is made until one of them runs. The plain and
// unread status bars come before the away one, as they do not reset the status it leaves behind.
void addMainWindowPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("mainwindow_nav"),
                [] { return navBar(QStringLiteral("profile://-1:All users/12:Friends/7:bob"), 640, -1); });
    gallery.add(
        QStringLiteral("mainwindow_nav_hover"),
        [] { return navBar(QStringLiteral("profile://-1:All users/12:Friends/7:bob"), 640, 2); }, 400, hoverCrumb);
    // The long folder path in a 330 pixel wide frame gives the bar more levels than the other
    // pictures, and slot 0 puts the hover on the first slot.
    gallery.add(
        QStringLiteral("mainwindow_nav_hiddencrumbs"), [] { return navBar(kBobFolder, 330, 0); }, 400, hoverCrumb);
    gallery.add(QStringLiteral("mainwindow_nav_home"),
                [] { return navBar(QStringLiteral("folders://?/?/1:/Pictures"), 400, -1); });
    gallery.add(QStringLiteral("mainwindow_tools_menu"), toolsMenu);
    gallery.add(QStringLiteral("mainwindow_statusbar"), [] { return statusBar(0); });
    gallery.add(QStringLiteral("mainwindow_statusbar_unread"), [] { return statusBar(1); });
    gallery.add(QStringLiteral("mainwindow_statusbar_away_relay"), [] { return statusBar(2); });
    // The dialogs first: the windows behind them go at the next picture.
    gallery.add(
        QStringLiteral("mainwindow_about"), [] { return aboutDialog(false, QString()); }, 600);
    gallery.add(
        QStringLiteral("mainwindow_about_branding"), [] { return aboutDialog(false, QStringLiteral("Campus")); }, 600);
    gallery.add(
        QStringLiteral("mainwindow_license"), [] { return aboutDialog(true, QString()); }, 600);
    gallery.add(
        QStringLiteral("mainwindow_news"), [] { return mainWindow(QString()); }, 1500);
    gallery.add(
        QStringLiteral("mainwindow_group"),
        [] { return mainWindow(QStringLiteral("users://-1:All users/12:Friends")); }, 1500);
    // Last: these two change the network the others show.
    gallery.add(QStringLiteral("mainwindow_quorl_join_request"), joinRequest, 1500);
    gallery.add(QStringLiteral("mainwindow_invitation_accepted"), acceptedInvitation, 1500);
}
