#include "kgallery.h"

#include "blog/kuserblog.h"
#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/kitemroles.h"
#include "mainwindow/knetworkviewmodel.h"
#include "mainwindow/knetworkviewproxymodel.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "mainwindow/ui/wnetworkview.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "widgets/wlineedit.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QDomDocument>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QKeyEvent>

namespace {
// A signed-in network of the pictures' own (the tree's fixed sets are the model's, not the
// gallery network's), never opened: nobody is dialled. Groups with
// connected and unconnected contacts, users I invited, invitations and blocked users.
KNetwork *seededNetwork()
{
    // The gallery's services first: its settings live in its own folder, never the user's.
    galleryNetwork(true);
    // The banner shows the stand-in website when another picture started it, else "Not available".
    if (QSettings().value(QStringLiteral("Network/Website")).toString().isEmpty())
        QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    static KNetwork *network = [] {
        auto *made = new KNetwork;
        made->setParent(qApp);
        QObject::disconnect(made, &KNetwork::initializeUPnP, made->upnp(), &KNetworkUPnP::runInit);
        QDomDocument doc;
        doc.setContent(QStringLiteral(
            "<answer><meid>41</meid><sid>S</sid><me><id>41</id><name>alice</name><statustext>Back on Monday"
            "</statustext></me><groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
            "<group><id>5</id><type>CATEGORY</type><name>Family</name></group>"
            "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
            "<group><id>7</id><type>CATEGORY</type><name>Émile's band</name></group></groups></answer>"));
        made->applyOpenAnswer(doc.documentElement());
        const QStringList users = {
            QStringLiteral("<accepteduser><id>2</id><name>bob</name><statustext>Holiday pictures are up!"
                           "</statustext><group>5</group><group>7</group></accepteduser>"),
            QStringLiteral("<accepteduser><id>3</id><name>carol</name><surname>Aunt Carol</surname><group>5</group>"
                           "</accepteduser>"),
            QStringLiteral("<accepteduser><id>4</id><name>dan</name><group>6</group></accepteduser>"),
            QStringLiteral("<accepteduser><id>5</id><name>eve</name><gender>F</gender><group>6</group>"
                           "<group>7</group></accepteduser>"),
            QStringLiteral("<inviteduser><id>6</id><name>frank</name><group>6</group></inviteduser>"),
            QStringLiteral("<accepteduser><id>8</id><name>hugo</name><group>0</group></accepteduser>"),
            QStringLiteral("<invitemeuser><id>9</id><name>ines</name><message>We met at the concert</message>"
                           "</invitemeuser>"),
            QStringLiteral("<banneduser><id>10</id><name>jack</name></banneduser>"),
            QStringLiteral("<banneduser><id>11</id><name>kurt</name></banneduser>"),
        };
        for (const QString &xml : users) {
            QDomDocument user;
            user.setContent(xml);
            made->updateObjectFromXml(user.documentElement());
        }
        for (int id : {2, 5, 8})
            static_cast<KUserAccepted *>(made->users()->userById(id))->setState(StateConnected, 0);
        made->settings()->setValue(QStringLiteral("WNetworkView/ShowBannedUsers"), true);
        return made;
    }();
    return network;
}

WNetworkUsers *pane()
{
    // No pointer over the rows: no hover in the pictures.
    QCursor::setPos(-1000, -1000);
    auto *pane = new WNetworkUsers(seededNetwork());
    pane->resize(240, 560);
    return pane;
}

QString &savedWebsite()
{
    static QString saved;
    return saved;
}

// A pane whose banner comes from this website; the one before comes back once the banner
// has come (restoreWebsite, before the picture is taken).
WNetworkUsers *paneWithWebsite(const QString &website)
{
    // The gallery's settings folder first, or the address below lands in the one it replaces.
    galleryNetwork(true);
    savedWebsite() = QSettings().value(QStringLiteral("Network/Website")).toString();
    QSettings().setValue(QStringLiteral("Network/Website"), website);
    return pane();
}

void restoreWebsite(QWidget *)
{
    QSettings().setValue(QStringLiteral("Network/Website"), savedWebsite());
}

QModelIndex shownRow(WNetworkView *view, KObject *object)
{
    const QModelIndexList rows = view->networkModel()->indexesForObject(object, false);
    return rows.isEmpty() ? QModelIndex() : view->proxy()->mapFromSource(rows.first());
}
} // namespace

void addNetworkPictures(KGallery &gallery)
{
    // Time for the banner's page to load: it starts when the pane shows.
    const int bannerSettle = 1500;
    gallery.add(
        QStringLiteral("network_pane"), [] { return pane(); }, bannerSettle);
    // The stand-in website's banner is a picture: drawn without the web engine.
    gallery.add(
        QStringLiteral("network_pane_banner_picture"), [] { return paneWithWebsite(gallerySiteUrl()); }, bannerSettle,
        &restoreWebsite);
    // No website: the words, without the web engine either.
    gallery.add(
        QStringLiteral("network_pane_banner_not_available"),
        [] { return paneWithWebsite(QStringLiteral("http://127.0.0.1:9")); }, bannerSettle, &restoreWebsite);
    gallery.add(
        QStringLiteral("network_pane_selected"),
        [] {
            WNetworkUsers *p = pane();
            // The gallery's network is not the application's: paths do not resolve, the row is chosen.
            WNetworkView *view = p->view();
            const QModelIndex bob = view->proxy()->mapFromSource(
                view->networkModel()->indexesForObject(seededNetwork()->users()->userById(2), false).last());
            view->selectionModel()->setCurrentIndex(bob, QItemSelectionModel::ClearAndSelect);
            return p;
        },
        bannerSettle);
    gallery.add(
        QStringLiteral("network_pane_search"),
        [] {
            WNetworkUsers *p = pane();
            p->searchField()->setText(QStringLiteral("e"));
            return p;
        },
        bannerSettle);
    // As narrow as the pane goes: the search field's hint still whole.
    gallery.add(
        QStringLiteral("network_pane_narrowest"),
        [] {
            WNetworkUsers *p = pane();
            p->resize(p->minimumWidth(), p->height());
            return p;
        },
        bannerSettle);
    gallery.add(
        QStringLiteral("network_pane_rename_balloon"), [] { return pane(); }, bannerSettle,
        [](QWidget *widget) {
            auto *p = static_cast<WNetworkUsers *>(widget);
            WNetworkView *view = p->view();
            const QModelIndex work = shownRow(view, seededNetwork()->groups()->groupById(6));
            view->setCurrentIndex(work);
            view->edit(work);
            QCoreApplication::processEvents();
            if (auto *editor = view->viewport()->findChild<QLineEdit *>()) {
                editor->setFocus();
                // "#" is refused in a group's name: the balloon explains.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#"));
                QCoreApplication::sendEvent(editor, &key);
            }
            QCoreApplication::processEvents();
        });
    gallery.add(
        QStringLiteral("network_pane_drag"), [] { return pane(); }, bannerSettle,
        [](QWidget *widget) {
            auto *p = static_cast<WNetworkUsers *>(widget);
            WNetworkView *view = p->view();
            // Dan dragged from Work over Émile's band.
            const QModelIndex band = shownRow(view, seededNetwork()->groups()->groupById(7));
            const QModelIndex dan = view->proxy()->mapFromSource(
                view->networkModel()->indexesForObject(seededNetwork()->users()->userById(4), false).first());
            QMimeData *data = view->model()->mimeData({dan});
            const QPoint at = view->visualRect(band).center();
            QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &enter);
            QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &move);
            QCoreApplication::processEvents();
            delete data;
        });
    // Last: from here on Eve's blog has posts I have not read, and her row says so.
    gallery.add(
        QStringLiteral("network_pane_blog_alert"),
        [] {
            auto *eve = static_cast<KUserAccepted *>(seededNetwork()->users()->userById(5));
            if (eve && eve->blog())
                eve->blog()->setHasNewContent(true);
            return pane();
        },
        bannerSettle);
    // Unread chats: eve's private chat on her row, the public chat on "All users".
    gallery.add(
        QStringLiteral("network_pane_chat_alerts"),
        [] {
            KNetwork *network = seededNetwork();
            KNetworkChat *chats = network->chat();
            if (!chats->publicChat())
                chats->networkOpened();
            static_cast<KUserAccepted *>(network->users()->userById(5))->chat()->setUnreadMessages(true);
            chats->publicChat()->setUnreadMessages(true);
            return pane();
        },
        bannerSettle);
    // The eleven built-in smileys with the sequence each is kept under.
    gallery.add(QStringLiteral("chat_smileys"), [] {
        auto *sheet = new QWidget;
        auto *grid = new QGridLayout(sheet);
        KNetworkChat *chats = seededNetwork()->chat();
        if (!chats->shortcuts())
            chats->networkOpened();
        const QStringList pictures = KChatShortcuts::builtInPictures();
        for (int i = 0; i < pictures.size(); ++i) {
            auto *picture = new QLabel;
            picture->setPixmap(QPixmap(pictures.at(i)));
            picture->setAlignment(Qt::AlignCenter);
            auto *sequence = new QLabel(chats->shortcuts()->sequenceOfPicture(pictures.at(i)));
            sequence->setAlignment(Qt::AlignCenter);
            grid->addWidget(picture, 0, i);
            grid->addWidget(sequence, 1, i);
        }
        return sheet;
    });
}
