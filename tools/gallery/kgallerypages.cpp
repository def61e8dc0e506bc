/*
 * Registers the pictures of object pages, page titles and the news page. Every builder goes
 * through pagesNetwork(), which signs Alice in on each call but fills her network only once, so
 * these pictures share the same users and see changes made to them. The pages find their website
 * through the Network/Website setting, which points to a small HTTP server run by this same
 * process. That server answers from the event loop, so a page can load only while events are
 * handled.
 */
#include "kgallery.h"

#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wpagetitle.h"
#include "network/knetwork.h"
#include "srvwebsite.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "widgets/wnews.h"

#include <QDomDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

// The stand-in website's pages on loopback, answered inside the gallery.
class GallerySite : public QObject
{
public:
    GallerySite()
    {
        // No port is given, so the system picks a free one; url() can name it only after this
        // call.
        mServer.listen(QHostAddress::LocalHost);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied until
            // it returns null.
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray head = socket->readAll();
                    // The path is the second word of the request line: "GET /news HTTP/1.1" gives
                    // "/news". With fewer words, value(1) gives an empty path rather than failing.
                    const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
                    QByteArray type;
                    const QByteArray page = SrvWebsite::page(path, &type);
                    socket->write("HTTP/1.1 " + QByteArray(page.isEmpty() ? "404 Not Found" : "200 OK")
                                  + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                                  + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()); }

private:
    QTcpServer mServer;
};

// Alice signed in, her contacts and groups, the network tree's sets, and the website.
KNetwork *pagesNetwork()
{
    // Called before the test of made, so that Alice is signed in again if an earlier picture
    // signed her out. It must also precede the first QSettings here: creating the gallery's
    // services moves the settings to a temporary folder.
    KNetwork *net = galleryNetwork(true);
    static bool made = false;
    if (made)
        return net;
    made = true;
    QSettings().setValue(QStringLiteral("Network/Website"), gallerySiteUrl());
    net->groups()->createGroup(galleryXml(QStringLiteral("<group><id>12</id><name>Friends</name></group>")));
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>7</id><name>bob</name><surname>Bob Marsh</surname><group>12</group>"
                         "</accepteduser>"),
          QStringLiteral("<accepteduser><id>8</id><name>dana</name><group>12</group></accepteduser>"),
          QStringLiteral("<accepteduser><id>11</id><name>frank</name><surname>Frank Weber</surname></accepteduser>"),
          QStringLiteral("<banneduser><id>10</id><name>eve</name></banneduser>")})
        net->users()->createUser(galleryXml(xml));
    // Only Bob and Frank are set connected; Dana keeps the state she was created with. The cast
    // skips a user who is missing or of another class.
    if (auto *bob = qobject_cast<KUserAccepted *>(net->users()->userById(7)))
        bob->setState(StateConnected, 0);
    if (auto *frank = qobject_cast<KUserAccepted *>(net->users()->userById(11))) {
        frank->setCommunity(QStringLiteral("Weavers"), QColor(38, 70, 140), QColor(196, 214, 245),
                            QColor(214, 218, 226));
        frank->setState(StateConnected, 0);
    }
    for (int id : {-1, -2, -3, -4}) {
        auto *set = new KUserSet(id, net);
        set->setName(gallerySetName(id));
        net->addRootObject(set);
    }
    return net;
}

QWidget *objectPage(const QString &englishPath)
{
    const QString path = galleryPath(englishPath);
    pagesNetwork();
    auto *page = new WObjectPage(nullptr);
    page->resize(640, 420);
    page->openPath(path);
    return page;
}

// Builds a title in a coloured frame, which owns it. The before function runs when the users exist
// but the title does not yet, so a state it changes is there when the title is built.
QWidget *titleBox(const QString &path, int width, const std::function<void()> &before = {})
{
    pagesNetwork();
    if (before)
        before();
    auto *frame = new QWidget;
    frame->resize(width, 64);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(250, 232, 190));
    frame->setPalette(palette);
    auto *box = new WPageTitle(path, frame);
    box->move(6, 6);
    box->updateSize();
    return frame;
}

// Null when the id is unknown or belongs to a user who is not an accepted contact.
KUserAccepted *user(int id)
{
    return qobject_cast<KUserAccepted *>(pagesNetwork()->users()->userById(id));
}

// The unreachable address stays in the settings only while WNews is constructed. The site's own is
// put back before the return, so later pages still find it.
QWidget *news(bool reachable)
{
    pagesNetwork();
    const QString site = QSettings().value(QStringLiteral("Network/Website")).toString();
    if (!reachable)
        QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    auto *page = new WNews;
    page->resize(520, 360);
    QSettings().setValue(QStringLiteral("Network/Website"), site);
    return page;
}

} // namespace

QString gallerySiteUrl()
{
    // Made on the first call and kept for the rest of the run, so the port in the address stays
    // the same for every page.
    static auto *site = new GallerySite;
    return site->url();
}

void addPagePictures(KGallery &gallery)
{
    const int webSettle = 2500;
    gallery.add(
        QStringLiteral("objectpage_me"), [] { return objectPage(QStringLiteral("news://?:?/?:?/1:Alice")); },
        webSettle);
    gallery.add(
        QStringLiteral("objectpage_contact_connected"),
        [] { return objectPage(QStringLiteral("profile://-1:All users/12:Friends/7:Bob Marsh")); }, webSettle);
    gallery.add(
        QStringLiteral("objectpage_contact_disconnected"),
        [] { return objectPage(QStringLiteral("folders://-1:All users/12:Friends/8:Dana")); }, webSettle);
    // Frank's XML names no group, so the group step of the path is left as a question mark.
    gallery.add(
        QStringLiteral("objectpage_community_member"),
        [] { return objectPage(QStringLiteral("profile://-1:All users/?/11:Frank Weber")); }, webSettle);
    gallery.add(
        QStringLiteral("objectpage_group"),
        [] { return objectPage(QStringLiteral("users://-1:All users/12:Friends")); }, webSettle);
    gallery.add(
        QStringLiteral("objectpage_unconnected_users"),
        [] { return objectPage(QStringLiteral("users://-2:Unconnected users")); }, webSettle);

    gallery.add(QStringLiteral("pagetitle_connected"),
                [] { return titleBox(QStringLiteral("profile://?/?/7:Bob Marsh"), 320); });
    gallery.add(QStringLiteral("pagetitle_disconnected"),
                [] { return titleBox(QStringLiteral("profile://?/?/8:Dana"), 320); });
    gallery.add(QStringLiteral("pagetitle_community"),
                [] { return titleBox(QStringLiteral("profile://?/?/11:Frank Weber"), 320); });
    // Dana stays busy: no later picture shows her.
    gallery.add(QStringLiteral("pagetitle_busy"),
                [] { return titleBox(QStringLiteral("profile://?/?/8:Dana"), 320, [] { user(8)->setBusy(3); }); });
    gallery.add(QStringLiteral("pagetitle_elided"),
                [] { return titleBox(QStringLiteral("profile://?/?/7:Bob Marsh"), 110); });
    gallery.add(QStringLiteral("pagetitle_deleted"), [] {
        QWidget *frame = titleBox(QStringLiteral("profile://?/?/7:Bob Marsh"), 320);
        // The box is looked up because titleBox() returns only its frame. No user has the id 999,
        // so a title built for an existing user moves to a path that finds none.
        auto *box = frame->findChild<WPageTitle *>();
        box->setPath(QStringLiteral("profile://?/?/999:Gone"));
        return frame;
    });

    gallery.add(
        QStringLiteral("news_loaded"), [] { return news(true); }, webSettle);
    gallery.add(
        QStringLiteral("news_failed"), [] { return news(false); }, webSettle);
    // As root with the engine's sandbox on, the engine would not start: the page says why.
    gallery.add(QStringLiteral("news_engine_refused"), [] {
        // A null array means the variable was not set, so the isNull() test below leaves an absent
        // variable absent. The environment belongs to the whole process, hence the restore before
        // later pictures build their pages.
        const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qputenv("TESSALOOM_TEST_AS_ROOT", "1");
        QWidget *page = news(true);
        // The page makes its view when first shown: shown while the engine is refused.
        page->show();
        qunsetenv("TESSALOOM_TEST_AS_ROOT");
        if (!sandbox.isNull())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
        return page;
    });
}
