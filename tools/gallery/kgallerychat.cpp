#include "kgallery.h"

#include "chat/kchatmessage.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchatoptions.h"
#include "chat/ui/wchattextinput.h"
#include "network/knetwork.h"
#include "profiles/ui/woptioncontainer.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "widgets/wdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace {

// The history overlay fades out over 800 ms after the last line is drawn.
constexpr int kSettle = 1500;

// Alice signed in with two contacts of her own for the chat, Gina in the club Loom Circle
// and Hugo in no group, and the network's root sets.
KNetwork *network()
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
    const QStringList names{QStringLiteral("All users"), QStringLiteral("Unconnected users"),
                            QStringLiteral("Banned users"), QStringLiteral("Received Invitations")};
    for (int id : {-1, -2, -3, -4}) {
        if (net->rootObject(id))
            continue;
        auto *set = new KUserSet(id, net);
        set->setName(names.at(-id - 1));
        net->addRootObject(set);
    }
    return net;
}

KUserAccepted *contact(int id)
{
    return qobject_cast<KUserAccepted *>(network()->users()->userById(id));
}

void say(KChat *chat, KUser *from, const QString &html)
{
    std::unique_ptr<KChatMessage> m(from->isMe() ? KChatMessage::createOutgoing(network(), {contact(40)}, html)
                                                 : KChatMessage::createFromUser(from, html));
    chat->appendToHistory(*m);
}

// A chat's history made anew for a picture.
void freshHistory(KChat *chat)
{
    QFile::remove(chat->historyPath());
}

QWidget *page(const QString &path, const std::function<void()> &before = {})
{
    network();
    if (before)
        before();
    auto *chat = new WChat(nullptr);
    chat->resize(640, 460);
    chat->setPath(path);
    return chat;
}

QWidget *options(bool customSmileys)
{
    KNetworkChat *chat = network()->chat();
    TChatSettings s = chat->chatSettings();
    s.emoticons = customSmileys ? 2 : 1;
    chat->saveChatSettings(s);
    auto *dialog = new WOptionContainer(nullptr);
    dialog->setCurrentPage(2);
    return dialog;
}

} // namespace

void addChatPictures(KGallery &gallery)
{
    // The public chat: the force-offline box, a conversation.
    // The pages wait for the history overlay to fade out (800 ms).
    gallery.add(
        QStringLiteral("chat_public"),
        [] {
            return page(QStringLiteral("chat://-1:All users"), [] {
                KPublicChat *pub = network()->chat()->publicChat();
                freshHistory(pub);
                say(pub, contact(40), QStringLiteral("Has anyone got the <b>spring patterns</b>?"));
                say(pub, network()->me(), QStringLiteral("They are in my folder <i>Patterns</i>, help yourself."));
                say(pub, contact(41), QStringLiteral("Thanks, downloading now."));
            });
        },
        kSettle);
    // A group chat: my lines carry the audience.
    gallery.add(
        QStringLiteral("chat_group"),
        [] {
            return page(QStringLiteral("chat://-1:All users/42:Loom Circle"), [] {
                KGroupChat *chat = network()->groups()->groupById(42)->chat();
                freshHistory(chat);
                say(chat, network()->me(), QStringLiteral("Meeting on Thursday at eight."));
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
                say(chat, network()->me(), QStringLiteral("No hurry."));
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
                    say(chat, i % 2 ? static_cast<KUser *>(contact(41)) : network()->me(),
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
                network(),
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
