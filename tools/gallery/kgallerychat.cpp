#include "kgallery.h"

#include "chat/kchatmessage.h"
#include "chat/kchatshortcuts.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchatoptions.h"
#include "chat/ui/wchatshortcut.h"
#include "chat/ui/wchatshortcuts.h"
#include "chat/ui/wchattextedit.h"
#include "chat/ui/wchattextinput.h"
#include "chat/ui/wsmileybutton.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "profiles/ui/woptioncontainer.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "widgets/wdialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextImageFormat>

namespace {

// The history overlay fades out over 800 ms after the last line is drawn.
constexpr int kSettle = 1500;

// Alice signed in with two contacts of her own for the chat, Gina in the club Loom Circle
// and Hugo in no group, and the network's root sets.
KNetwork *chatNetwork()
{
    KNetwork *net = galleryNetwork(true);
    static bool made = false;
    if (made)
        return net;
    made = true;
    if (!net->groups()->groupById(42))
        net->groups()->createGroup(galleryXml(QStringLiteral("<group><id>42</id><name>Loom Circle</name></group>")));
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>40</id><name>gina</name><surname>Gina Rowe</surname><group>42</group>"
                         "</accepteduser>"),
          QStringLiteral("<accepteduser><id>41</id><name>hugo</name><surname>Hugo Brandt</surname><group>42</group>"
                         "</accepteduser>")}) {
        if (!net->users()->userById(galleryXml(xml).firstChildElement(QStringLiteral("id")).text().toInt()))
            net->users()->createUser(galleryXml(xml));
    }
    for (int id : {40, 41}) {
        if (auto *user = qobject_cast<KUserAccepted *>(net->users()->userById(id)))
            user->setState(StateConnected, 0);
    }
    for (int id : {-1, -2, -3, -4}) {
        if (net->rootObject(id))
            continue;
        auto *set = new KUserSet(id, net);
        set->setName(gallerySetName(id));
        net->addRootObject(set);
    }
    return net;
}

KUserAccepted *contact(int id)
{
    return qobject_cast<KUserAccepted *>(chatNetwork()->users()->userById(id));
}

void say(KChat *chat, KUser *from, const QString &html)
{
    std::unique_ptr<KChatMessage> m(from->isMe() ? KChatMessage::createOutgoing(chatNetwork(), {contact(40)}, html)
                                                 : KChatMessage::createFromUser(from, html));
    chat->appendToHistory(*m);
}

// A chat's history made anew for a picture.
void freshHistory(KChat *chat)
{
    QFile::remove(chat->historyPath());
}

QWidget *page(const QString &englishPath, const std::function<void()> &before = {})
{
    const QString path = galleryPath(englishPath);
    chatNetwork();
    if (before)
        before();
    auto *chat = new WChat(nullptr);
    chat->resize(640, 460);
    chat->setPath(path);
    return chat;
}

QWidget *options(bool customSmileys)
{
    KNetworkChat *chat = chatNetwork()->chat();
    TChatSettings s = chat->chatSettings();
    s.emoticons = customSmileys ? 2 : 1;
    chat->saveChatSettings(s);
    auto *dialog = new WOptionContainer(nullptr);
    dialog->setCurrentPage(2);
    return dialog;
}

// A picture of my own drawn here: a loom's shuttle on a warm disc.
QByteArray shuttlePicture()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 190, 80));
    painter.setPen(QPen(QColor(190, 120, 20), 1.5));
    painter.drawEllipse(QRectF(2, 2, 36, 36));
    painter.setBrush(QColor(120, 70, 30));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(6, 20), QPointF(20, 13), QPointF(34, 20), QPointF(20, 27)}));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawEllipse(QRectF(16, 17, 8, 6));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shortcut table with one picture of mine, "loom".
KChatShortcuts *shortcuts()
{
    KNetworkChat *chat = chatNetwork()->chat();
    if (!chat->shortcuts())
        chat->networkOpened();
    KChatShortcuts *table = chat->shortcuts();
    if (table && !table->hasSequence(QStringLiteral("loom"))) {
        QSize size;
        const QString name = chatNetwork()->cache()->addRessource(shuttlePicture(), &size);
        table->addShortcut(QStringLiteral("loom"), name, size);
    }
    return table;
}

// A picture of Gina's, as if she had sent it before: its file is in the cache's folder.
QString ginasPicture()
{
    const QString name = QStringLiteral("/ressources/stil_7_40_1.png");
    KNetworkCache *cache = chatNetwork()->cache();
    QFile file(cache->filePath(name));
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(90, 160, 230));
        painter.setPen(QPen(QColor(30, 80, 160), 1.5));
        painter.drawRoundedRect(QRectF(2, 6, 28, 20), 5, 5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(11, 11, 10, 10));
        painter.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        file.write(buffer.data());
    }
    return name;
}

} // namespace

void addChatPictures(KGallery &gallery)
{
    // The input's "Emotes" pop-up: the built-in smileys, then a picture of mine.
    gallery.add(
        QStringLiteral("chat_smiley_menu"),
        [] {
            shortcuts();
            // Without its button: the gallery shows the pop-up alone.
            return static_cast<QWidget *>(new WSmileyMenu(nullptr));
        },
        600);
    // The shortcut manager with my picture selected and previewed.
    gallery.add(
        QStringLiteral("chat_shortcuts_manager"),
        [] {
            shortcuts();
            auto *dialog = new WChatShortcuts;
            dialog->resize(560, 380);
            QListWidget *list = dialog->list();
            list->item(list->count() - 1)->setSelected(true);
            return static_cast<QWidget *>(dialog);
        },
        1200);
    // A sequence for a picture Gina sent, refused because ":)" is taken.
    gallery.add(
        QStringLiteral("chat_shortcut_contact"),
        [] {
            shortcuts();
            auto *dialog = new WChatShortcut(ginasPicture());
            dialog->resize(480, 300);
            return static_cast<QWidget *>(dialog);
        },
        600,
        [](QWidget *w) {
            auto *dialog = static_cast<WChatShortcut *>(w);
            dialog->sequenceEdit()->setText(QStringLiteral(":)"));
            dialog->sequenceChanged();
            dialog->acceptShortcut();
            QCoreApplication::processEvents();
        });
    // The message view's menu over Gina's picture.
    gallery.add(QStringLiteral("chat_picture_menu"), [] {
        shortcuts();
        auto *view = new WChatTextEdit(true);
        view->resize(300, 120);
        QTextCursor cursor(view->document());
        cursor.insertText(QStringLiteral("Look "));
        QTextImageFormat image;
        image.setName(ginasPicture());
        image.setWidth(32);
        image.setHeight(32);
        cursor.insertImage(image);
        view->show();
        QCoreApplication::processEvents();
        QTextCursor at(view->document());
        at.setPosition(5);
        const QRect r = view->cursorRect(at);
        QMenu *menu = view->createContextMenu(r.center() + QPoint(4, 0));
        menu->setParent(nullptr, Qt::Popup);
        view->setParent(menu);
        view->hide();
        return static_cast<QWidget *>(menu);
    });
    // A line whose picture of Hugo's is still on its way (a grey pixel until it comes).
    gallery.add(
        QStringLiteral("chat_picture_loading"),
        [] {
            return page(QStringLiteral("chat://-1:All users/42:Loom Circle/41:Hugo Brandt"), [] {
                KUserChat *chat = contact(41)->chat();
                freshHistory(chat);
                say(chat, contact(41),
                    QStringLiteral("Here is the pattern: <img src=\"/ressources/stil_8_41_3.png\">"));
                say(chat, chatNetwork()->me(),
                    QStringLiteral("Thanks! Mine: <img src=\"%1\">")
                        .arg(shortcuts()->pictureMap().value(QStringLiteral("loom"))));
            });
        },
        kSettle);

    // The public chat: the force-offline box, a conversation.
    // The pages wait for the history overlay to fade out (800 ms).
    gallery.add(
        QStringLiteral("chat_public"),
        [] {
            return page(QStringLiteral("chat://-1:All users"), [] {
                KPublicChat *pub = chatNetwork()->chat()->publicChat();
                freshHistory(pub);
                say(pub, contact(40), QStringLiteral("Has anyone got the <b>spring patterns</b>?"));
                say(pub, chatNetwork()->me(), QStringLiteral("They are in my folder <i>Patterns</i>, help yourself."));
                say(pub, contact(41), QStringLiteral("Thanks, downloading now."));
            });
        },
        kSettle);
    // A group chat: my lines carry the audience.
    gallery.add(
        QStringLiteral("chat_group"),
        [] {
            return page(QStringLiteral("chat://-1:All users/42:Loom Circle"), [] {
                KGroupChat *chat = chatNetwork()->groups()->groupById(42)->chat();
                freshHistory(chat);
                say(chat, chatNetwork()->me(), QStringLiteral("Meeting on Thursday at eight."));
                say(chat, contact(41), QStringLiteral("I'll be there."));
            });
        },
        kSettle);
    // A private chat with a contact who is away, while she writes.
    gallery.add(
        QStringLiteral("chat_private_away"),
        [] {
            return page(QStringLiteral("chat://-1:All users/42:Loom Circle/40:Gina Rowe"), [] {
                KUserChat *chat = contact(40)->chat();
                freshHistory(chat);
                contact(40)->setStatus(StatusAway);
                say(chat, contact(40), QStringLiteral("Back in ten minutes."));
                say(chat, chatNetwork()->me(), QStringLiteral("No hurry."));
            });
        },
        kSettle,
        [](QWidget *w) {
            auto *chat = static_cast<WChat *>(w);
            chat->input()->setText(QStringLiteral("See you then"));
            chat->input()->setWritingIndicator(QStringLiteral("Gina Rowe is writing message"), true);
            QCoreApplication::processEvents();
        });
    // Older records than the page shows: the link above them.
    gallery.add(
        QStringLiteral("chat_history_link"),
        [] {
            return page(QStringLiteral("chat://-1:All users/42:Loom Circle/41:Hugo Brandt"), [] {
                KUserChat *chat = contact(41)->chat();
                freshHistory(chat);
                for (int i = 1; i <= 25; ++i)
                    say(chat, i % 2 ? static_cast<KUser *>(contact(41)) : chatNetwork()->me(),
                        QStringLiteral("Line %1 of our talk").arg(i));
            });
        },
        kSettle);
    // Bell, a recommendation request and a message the server held.
    gallery.add(
        QStringLiteral("chat_bell_held"),
        [] {
            auto *w = static_cast<WChat *>(page(QStringLiteral("chat://-1:All users/42:Loom Circle/41:Hugo Brandt"),
                                                [] { freshHistory(contact(41)->chat()); }));
            KUserChat *chat = contact(41)->chat();
            std::unique_ptr<KChatMessage> held(KChatMessage::fromServerElement(
                chatNetwork(),
                galleryXml(QStringLiteral("<chatmessage><id>9</id><senderid>41</senderid>"
                                          "<creationdate>%1</creationdate><text>Sent while you were out</text>"
                                          "</chatmessage>")
                               .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)))));
            if (held)
                chat->receiveMessage(held.release());
            w->sendBell();
            chat->makeMeTurnStep(STEP_REQUEST, contact(41));
            return static_cast<QWidget *>(w);
        },
        kSettle);
    // The question before a recommendation goes out.
    gallery.add(QStringLiteral("chat_recommendation"),
                [] { return static_cast<QWidget *>(WChat::createRecommendationDialog(contact(41), nullptr)); });
    // The options' chat tab while the private histories are checked, and with the
    // custom smileys turned off.
    gallery.add(
        QStringLiteral("options_chat_checking"), [] { return options(true); }, 600,
        [](QWidget *w) {
            if (auto *page = w->findChild<WChatOptions *>())
                page->startPrivateUpdatingIcon();
        });
    gallery.add(
        QStringLiteral("options_chat_nocustom"), [] { return options(false); }, 600);
}
