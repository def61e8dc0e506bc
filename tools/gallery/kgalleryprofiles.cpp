/*
 * Registers the pictures of user profiles, Alice's own details, the password dialog and the
 * notification list. The builders of the first three call profilesNetwork() before they make a
 * widget, as it adds, once, the users, groups and shares that the paths refer to. Commands go to a
 * closed port, so searches are aborted and their results put in by hand. That is mostly done in
 * the function given last to gallery.add(), which takes the widget its builder returned and casts
 * it back to its class, so the two must agree.
 */
#include "kgallery.h"

#include "core/kclock.h"
#include "core/kmainservices.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/knetwork.h"
#include "profiles/ui/wchangepasswd.h"
#include "profiles/ui/weditnotifications.h"
#include "profiles/ui/wgroupprofile.h"
#include "profiles/ui/wprofile.h"
#include "profiles/ui/wuserdetails.h"
#include "profiles/ui/wuserprofile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserinvited.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

namespace {

// Alice's network with a contact, an invited user with a message, a banned user, a
// category, a quorl she leads, and two shared folders of hers.
KNetwork *profilesNetwork()
{
    // The network that paths resolve in: another section may have put its own in place.
    KNetwork *net = galleryNetwork(true);
    // galleryNetwork() is still called first: it signs Alice in, and its network is the one used
    // when no other is current.
    if (KNetwork *current = KMainServices::currentNetwork())
        net = current;
    static bool made = false;
    if (made)
        return net;
    made = true;
    // Loads and saves go to a closed loopback port: they fail at once, and nothing leaves
    // the machine.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:9"));
    KGroupList *groups = net->groups();
    // Each group is looked up before it is made, since the network found above may already hold it
    // from another section. The users and the set below are treated alike.
    if (!groups->groupById(931))
        groups->createGroup(galleryXml(QStringLiteral("<group><id>931</id><name>Climbers</name>"
                                                      "<password>rope</password></group>")));
    if (!groups->groupById(932))
        groups->createGroup(galleryXml(QStringLiteral("<group><id>932</id><type>QUORL</type><name>Weavers' guild</name>"
                                                      "<leader>1</leader><state>ACCEPTED</state></group>")));
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>941</id><name>hugo</name><surname>Hugo B.</surname>"
                         "<comments>Met at the climbing wall.</comments><group>931</group><group>932</group>"
                         "<creationdate>2024-05-02</creationdate></accepteduser>"),
          QStringLiteral("<accepteduser><id>942</id><name>iris</name><group>931</group><group>932</group>"
                         "</accepteduser>"),
          QStringLiteral("<accepteduser><id>943</id><name>jon</name><group>931</group></accepteduser>"),
          QStringLiteral("<inviteduser><id>944</id><name>kim</name><message>Hello Kim, it's Alice from the "
                         "&lt;b&gt;guild&lt;/b&gt;!</message></inviteduser>"),
          QStringLiteral("<banneduser><id>945</id><name>lou</name></banneduser>")}) {
        if (!net->users()->userById(galleryXml(xml).firstChildElement(QStringLiteral("id")).text().toInt()))
            net->users()->createUser(galleryXml(xml));
    }
    // The picture profile_select_user opens a path that starts at -3, so this set must exist even
    // when no other section has added it.
    if (!net->rootObject(-3)) {
        auto *banned = new KUserSet(-3, net);
        banned->setName(gallerySetName(-3));
        net->addRootObject(banned);
    }
    KUserShare *root = net->me()->share();
    for (const char *name : {"Music", "Photos"}) {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>/home/alice/%1</source><access>3</access>"
                                      "<forallgroups>0</forallgroups></sharedfolder>")
                           .arg(QLatin1String(name)));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        // The folder tells the end of its reading by a signal, so a local loop waits for it before
        // the folder is made available and joined to the share. The timer ends the wait after 5
        // seconds if no signal comes; tied to the loop, it cannot fire once the loop is gone.
        QEventLoop loop;
        QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        folder->setAvailable(true);
        root->addChild(folder);
        // Only Music is given groups, the category and the quorl; Photos stays as its XML
        // describes it.
        if (QLatin1String(name) == QLatin1String("Music"))
            folder->setGroups(false, {groups->groupById(931), groups->groupById(932)});
    }
    return net;
}

// The rows take the heights of their new texts before the picture is taken: each layout
// asks its parent's in turn, a pass of the event loop each.
void settleLayouts()
{
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::processEvents();
}

// Sample answer for one user. With mine false the full name is Hugo's whoever is asked for, so Kim
// and Lou get it too; only the account name follows the user.
TUserDetails details(const QString &name, bool mine)
{
    TUserDetails d;
    d.name = name;
    d.fullname = mine ? QStringLiteral("Alice Lindqvist") : QStringLiteral("Hugo <b>Berg</b>");
    d.gender = mine ? 1 : 0;
    d.birthdate = QDate(1991, 4, 12);
    d.country = QStringLiteral("se");
    d.description = QStringLiteral("Weaver, climber and occasional baker. Shares patterns and photos.");
    d.usersince = QDate(2019, 3, 4);
    // Counted back from the clock's today, so the last connection stays ten days old whatever the
    // date is.
    d.lastconnection = KClock::today().addDays(-10);
    d.frequency = FrequencyOften;
    d.contactsnb = 12;
    d.contactslimit = 50;
    d.version = QStringLiteral("3.1.0");
    // Each choice is one bit: 3, 22 and 24 give 8 + 4194304 + 16777216 = 20971528. The cast makes
    // the shift 64 bits wide, so bits from 31 up would work as well.
    d.hobbies = (quint64(1) << 3) | (quint64(1) << 22) | (quint64(1) << 24);
    d.musics = (quint64(1) << 16) | 1;
    d.movies = (quint64(1) << 16) | (quint64(1) << 20);
    d.email = QStringLiteral("alice@example.org");
    d.exdirectory = true;
    d.notifications.insert(QStringLiteral("OFFLINEMESSAGE"), QStringLiteral("EMAIL"));
    return d;
}

QWidget *profilePage(const QString &englishPath)
{
    const QString path = galleryPath(englishPath);
    profilesNetwork();
    auto *page = new WProfile;
    page->resize(560, 720);
    page->setPath(path);
    return page;
}

// The server's answer, given by hand: the gallery has no server.
void filled(QWidget *widget, bool mine)
{
    auto *page = static_cast<WProfile *>(widget);
    WUserProfile *profile = page->userProfile();
    // Aborted first, so that a late failure of the search does not compete with the details put in
    // below. A path that led to no user leaves nothing to fill.
    profile->search()->abort(false);
    if (!profile->user())
        return;
    profile->showDetails(details(profile->user()->name(), mine));
    profile->progress()->hide();
    settleLayouts();
}

WUserDetails *myProfile()
{
    profilesNetwork();
    auto *dialog = new WUserDetails(nullptr);
    return dialog;
}

// Takes the dialog from loading to loaded by hand: the search stops, the progress goes and the
// page buttons are freed before the details come in. The page is an index, from 0 for private to 6
// for movies, as in the tabs list below.
void loaded(QWidget *widget, int page)
{
    auto *dialog = static_cast<WUserDetails *>(widget);
    dialog->search()->abort(false);
    dialog->deleteProgress();
    dialog->setPageButtonsEnabled(true);
    dialog->setDetails(details(QStringLiteral("alice"), true));
    dialog->setCurrentIndex(page);
    settleLayouts();
}

// Fills the fields in and leaves any check or message to the picture that asked for the dialog.
WChangePasswd *password(const QString &current, const QString &fresh, const QString &confirmation)
{
    profilesNetwork();
    auto *dialog = new WChangePasswd(nullptr);
    dialog->currentPasswordField()->setText(current);
    dialog->newPasswordField()->setText(fresh);
    dialog->confirmationField()->setText(confirmation);
    return dialog;
}

} // namespace

void addProfilePictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("profile_me"), [] { return profilePage(QStringLiteral("profile://?/?/1:alice")); }, 600,
        [](QWidget *w) { filled(w, true); });
    gallery.add(
        QStringLiteral("profile_contact"), [] { return profilePage(QStringLiteral("profile://?/?/941:hugo")); }, 600,
        [](QWidget *w) { filled(w, false); });
    gallery.add(
        QStringLiteral("profile_invited_message"), [] { return profilePage(QStringLiteral("profile://?/?/944:kim")); },
        600, [](QWidget *w) { filled(w, false); });
    gallery.add(
        QStringLiteral("profile_banned"), [] { return profilePage(QStringLiteral("profile://?/?/945:lou")); }, 600,
        [](QWidget *w) { filled(w, false); });
    gallery.add(
        QStringLiteral("profile_loading"),
        [] {
            auto *page = static_cast<WProfile *>(profilePage(QStringLiteral("profile://?/?/942:iris")));
            page->userProfile()->search()->abort(false);
            return page;
        },
        600,
        [](QWidget *w) {
            static_cast<WProfile *>(w)->userProfile()->progress()->start(WUserProfile::tr("Loading profile..."));
        });
    gallery.add(
        QStringLiteral("profile_load_failed"),
        [] {
            auto *page = static_cast<WProfile *>(profilePage(QStringLiteral("profile://?/?/943:jon")));
            WUserProfile *profile = page->userProfile();
            profile->search()->abort(false);
            profile->progress()->start(WUserProfile::tr("Loading profile..."));
            // Finishing right after the start leaves the progress in its failed state. All of it
            // happens in the builder, so no later step is given.
            profile->progress()->finish(WUserProfile::tr("An error occurred during profile loading"));
            return page;
        },
        900);
    // This path stops at a set, without a user, where the next two stop at a group: 931 is the
    // category, 932 the quorl.
    gallery.add(QStringLiteral("profile_select_user"),
                [] { return profilePage(QStringLiteral("profile://-3:Banned users")); });
    gallery.add(QStringLiteral("profile_category"),
                [] { return profilePage(QStringLiteral("profile://?/931:Climbers")); });
    gallery.add(QStringLiteral("profile_quorl"),
                [] { return profilePage(QStringLiteral("profile://?/932:Weavers' guild")); });

    const char *const tabs[] = {"private", "notifications", "public", "disponibility", "hobbies", "music", "movies"};
    // The lambda takes tab by value, so it keeps its own number when it runs after the loop. The
    // bound must match the number of names in tabs, and their order that of the dialog's pages.
    for (int tab = 0; tab < 7; ++tab)
        gallery.add(
            QStringLiteral("mydetails_%1").arg(QLatin1String(tabs[tab])), [] { return myProfile(); }, 600,
            [tab](QWidget *w) { loaded(w, tab); });
    gallery.add(
        QStringLiteral("mydetails_loading"), [] { return myProfile(); }, 600,
        [](QWidget *w) {
            auto *dialog = static_cast<WUserDetails *>(w);
            dialog->search()->abort(false);
            dialog->deleteProgress();
            dialog->startProgress(WUserDetails::tr("Loading profile..."), QDialogButtonBox::Cancel);
            dialog->setPageButtonsEnabled(false);
        });
    gallery.add(
        QStringLiteral("mydetails_load_failed"),
        [] {
            WUserDetails *dialog = myProfile();
            dialog->search()->abort(false);
            return dialog;
        },
        900);

    gallery.add(QStringLiteral("password"), [] { return password(QString(), QString(), QString()); });
    // The fields are the current password, the new one and its confirmation. With "short" given
    // twice the last two agree, so only the new password itself can be refused; "new-one1" and
    // "new-one2" differ in their last character, so the confirmation fails.
    const QList<QPair<QString, QStringList>> balloons{
        {QStringLiteral("password_empty"), {"", "", ""}},
        {QStringLiteral("password_rule"), {"old-one", "short", "short"}},
        {QStringLiteral("password_confirmation"), {"old-one", "new-one1", "new-one2"}},
    };
    for (const auto &balloon : balloons)
        gallery.add(
            balloon.first, [fields = balloon.second] { return password(fields.at(0), fields.at(1), fields.at(2)); },
            600,
            [](QWidget *w) {
                // Shown before the check, so that a balloon has a visible field to point at.
                w->show();
                static_cast<WChangePasswd *>(w)->checkAndUpdatePassword();
            });
    gallery.add(
        QStringLiteral("password_wrong"), [] { return password("old-one", "new-one1", "new-one1"); }, 600,
        [](QWidget *w) {
            auto *dialog = static_cast<WChangePasswd *>(w);
            dialog->show();
            // No server is there to refuse the current password, so the error is raised directly
            // at its field.
            WError::showError(WChangePasswd::tr("Invalid password"),
                              WChangePasswd::tr("The password you specified doesn't match."), dialog,
                              dialog->currentPasswordField(), true);
        });
    gallery.add(
        QStringLiteral("password_character"), [] { return password("old-one", "new-one", ""); }, 600,
        [](QWidget *w) {
            auto *dialog = static_cast<WChangePasswd *>(w);
            dialog->show();
            // The slot is found by name while the program runs: if it is renamed, this line still
            // compiles but merely returns false, and the slot is not called.
            QMetaObject::invokeMethod(dialog, "on_NewPassword_invalid");
        });
    gallery.add(
        QStringLiteral("password_changed"),
        [] {
            WChangePasswd *dialog = password("old-one", "new-one1", "new-one1");
            // The dialog goes from progress to success at once, without checkAndUpdatePassword()
            // being called.
            dialog->startProgress(WChangePasswd::tr("Updating password..."), QDialogButtonBox::Cancel);
            dialog->finishProgress(WChangePasswd::tr("Your password has been successfully changed"),
                                   QDialogButtonBox::Close);
            return dialog;
        },
        900);
    // Needs nothing from profilesNetwork(): the one notification is handed over directly, with the
    // same key and value as in details().
    gallery.add(QStringLiteral("notifications"), [] {
        auto *page = new WEditNotifications;
        page->resize(420, 260);
        page->setNotifications({{QStringLiteral("OFFLINEMESSAGE"), QStringLiteral("EMAIL")}});
        return page;
    });
}
