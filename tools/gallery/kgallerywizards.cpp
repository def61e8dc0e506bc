/*
 * Fills the gallery with pictures of the wizards that invite users and join quorls, each stopped
 * at a given page or outcome. The builders stand on one another: the network is seeded first, then
 * a wizard is opened, then its pages are filled and moved on, and last a progress message may be
 * finished. Search results come from XML written here, and outcomes are set by calling the
 * wizard's progress methods directly. The identifiers in the seeded network and in the made-up
 * results must agree, as they decide how a found user relates to the one signed in.
 */
#include "kgallery.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/ui/wgroupcombobox.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuseremail.h"
#include "users/ui/winviteusername.h"
#include "users/ui/winviteuserusers.h"
#include "users/ui/winviteuserwelcome.h"
#include "users/ui/wjoinquorl.h"
#include "users/ui/wjoinquorlinvite.h"
#include "users/ui/wjoinquorlresults.h"
#include "users/ui/wjoinquorlsearch.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
// The network the wizards read (the current one: an earlier section may have put its own
// in place), signed in, with a contact, a user I invited and one who invites me, and a
// few groups, given again at each picture (other pictures sign the network out and in);
// these pictures come after every other, which none of it may change.
KNetwork *seeded()
{
    // A network without its own user counts as signed out and is replaced by the gallery's opened
    // one.
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->me())
        network = galleryNetwork(true);
    // Groups come before the users, since carol and dave name the groups 5 and 6 they belong to.
    // The numbers 501 to 503 are used again for the search results in users(), and 5 and 9 are
    // looked up by the entries below.
    for (const char *xml :
         {"<group><id>5</id><type>CATEGORY</type><name>Family &amp; friends</name></group>",
          "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>",
          "<group><id>9</id><type>QUORL</type><name>Jazz lovers</name><leader>1</leader>"
          "<state>ACCEPTED</state></group>",
          "<accepteduser><id>501</id><name>carol</name><group>5</group></accepteduser>",
          "<inviteduser><id>502</id><name>dave</name><message>Remember the band?</message><group>6</group>"
          "</inviteduser>",
          "<invitemeuser><id>503</id><name>erin</name></invitemeuser>"})
        network->updateObjectFromXml(galleryXml(QString::fromUtf8(xml)));
    return network;
}

// Makes one search result on the heap by writing it as XML and reading it back. The values go into
// the markup as they are, so they must not hold characters such as & or <.
TUserDetails *record(int id, const QString &name, const QString &fullName, const QString &country,
                     const QString &gender)
{
    // The number is filled in first and the four texts in a single call, so a percent sign in a
    // name is not taken for a placeholder of the next text.
    return new TUserDetails(TUserDetails::fromXml(
        galleryXml(QStringLiteral("<userdetails><id>%1</id><name>%2</name><fullname>%3</fullname><country>%4</country>"
                                  "<gender>%5</gender><description>Plays the double bass.</description></userdetails>")
                       .arg(id)
                       .arg(name, fullName, country, gender))));
}

// Seeds before the wizard is made, because the wizard reads the network. With a group the wizard
// starts further on; without one it starts at the welcome page.
WInviteUser *invite(KGroup *group = nullptr)
{
    seeded();
    return new WInviteUser(group, QString(), QString(), nullptr);
}

// The users page over what a search found: a stranger, my contact, a user I invited, one
// who invites me and another stranger; more to find.
WInviteUser *users(KGroup *group = nullptr)
{
    WInviteUser *wizard = invite(group);
    // 601 and 604 are not in the seeded network and so stay strangers; 501, 502 and 503 match the
    // contact, the invited user and the inviting one, which gives the page one row of each kind.
    wizard->addUser(record(601, QStringLiteral("annie"), QStringLiteral("Annie Lennox"), QStringLiteral("gb"),
                           QStringLiteral("F")));
    wizard->addUser(
        record(501, QStringLiteral("carol"), QStringLiteral("Carol King"), QStringLiteral("us"), QStringLiteral("F")));
    wizard->addUser(
        record(502, QStringLiteral("dave"), QStringLiteral("Dave Brubeck"), QStringLiteral("us"), QStringLiteral("M")));
    wizard->addUser(
        record(503, QStringLiteral("erin"), QStringLiteral("Erin Boheme"), QStringLiteral("ca"), QStringLiteral("F")));
    wizard->addUser(record(604, QStringLiteral("django"), QStringLiteral("Django Reinhardt"), QStringLiteral("fr"),
                           QStringLiteral("M")));
    wizard->setAllFound(false);
    // The page is shown after the results are in and the search is marked as unfinished, so it
    // opens on the complete state.
    wizard->showPage(WInviteUser::PageUsers);
    auto *page = qobject_cast<WInviteUserUsers *>(wizard->currentPage());
    // The first row is ticked so that the page is pictured with somebody chosen to invite.
    page->list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    page->messageEdit()->setText(QStringLiteral("Hi, it's Alice from the jazz club!"));
    return wizard;
}

// Takes the users page to its end, with the given text as the outcome. Progress is started and
// finished at once, so the waiting state does not stay.
WInviteUser *finished(const QString &text)
{
    WInviteUser *wizard = users();
    wizard->startProgress(WInviteUserUsers::tr("Sending invitation..."));
    wizard->finishProgress(text);
    // This replaces the whole set of wizard options instead of adding to it, so an option set
    // earlier and not repeated here is dropped. Cancel goes away, and the finish button is renamed
    // because only closing is left to do.
    wizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
    wizard->setButtonText(QWizard::FinishButton, WInviteUserUsers::tr("Close"));
    return wizard;
}

// Opens the page for inviting by address and fills it with two addresses and a message. The entry
// for the sent state carries on from this wizard.
WInviteUser *email()
{
    WInviteUser *wizard = invite();
    wizard->showPage(WInviteUser::PageEmail);
    auto *page = qobject_cast<WInviteUserEmail *>(wizard->currentPage());
    page->addressesEdit()->setText(QStringLiteral("nina@example.org, tom@example.net"));
    page->messageEdit()->setText(QStringLiteral("Come and see my photos!"));
    // Shown by itself a window takes at most two thirds of the screen, and the gallery's
    // screen is small: the page's long subtitle would be cut where a desktop shows it whole.
    wizard->resize(wizard->sizeHint());
    return wizard;
}

// A search answer in the form the join wizard reads. Only the second group has tags, a creation
// date and a description, which makes it the one to select. The last has just a number and a name,
// with no leader or user count.
const char kQuorls[] =
    "<answer><group><id>31</id><name>Jazz lovers</name><leader>1</leader><leadername>alice</leadername>"
    "<userscount>12</userscount></group>"
    "<group><id>32</id><name>Swing dancers</name><leader>40</leader><leadername>MAX</leadername>"
    "<userscount>48</userscount><tags>swing lindy</tags><creationdate>2024-05-01</creationdate>"
    "<description>Lessons, videos and the music we dance to.</description></group>"
    "<group><id>33</id><name>Jazz photographers</name><leader>41</leader><leadername>lee</leadername>"
    "<userscount>7</userscount></group>"
    "<group><id>34</id><name>Vinyl jazz</name><leader>42</leader><leadername>ray</leadername>"
    "<userscount>130</userscount></group>"
    "<group><id>35</id><name>Jazz in Lyon</name><leader>43</leader><leadername>ines</leadername>"
    "<userscount>21</userscount></group>"
    "<group><id>36</id><name>More</name></group></answer>";

// Walks the join wizard forward and stops at the page asked for, so a later picture passes through
// the earlier pages. Any value other than the search or results page ends at the invitation.
WJoinQuorl *join(int page)
{
    seeded();
    auto *wizard = new WJoinQuorl(nullptr);
    auto *search = qobject_cast<WJoinQuorlSearch *>(wizard->currentPage());
    search->nameEdit()->setText(QStringLiteral("jazz"));
    search->languageBox()->setChecked(true);
    if (page == WJoinQuorl::PageSearch)
        return wizard;
    QDomDocument answer;
    answer.setContent(QString::fromLatin1(kQuorls));
    // The wizard's own command reads the answer, as it would one from a server, so the results
    // list is filled by the usual code. This has to happen before the results page is shown.
    wizard->searchCommand()->readResults(answer);
    wizard->showPage(WJoinQuorl::PageResults);
    auto *results = qobject_cast<WJoinQuorlResults *>(wizard->currentPage());
    // Item 1 is the second group, Swing dancers, the one with the most details.
    results->list()->setCurrentItem(results->list()->topLevelItem(1));
    if (page == WJoinQuorl::PageResults)
        return wizard;
    // The same row again, told to the wizard itself before the invitation page is shown, so that
    // the page is about the selected group. Keep both numbers equal.
    wizard->setSelectedIndex(1);
    wizard->showPage(WJoinQuorl::PageInvite);
    auto *invite = qobject_cast<WJoinQuorlInvite *>(wizard->currentPage());
    invite->messageEdit()->setText(QStringLiteral("I dance every Friday."));
    return wizard;
}

// The picture request has no server here: it ends as a failed one does.
void noPicture(QWidget *widget)
{
    // The cast to the wizard is unchecked, so this may only go with entries built by join. The
    // cast of the page is checked: on another page nothing happens.
    if (auto *invite = qobject_cast<WJoinQuorlInvite *>(static_cast<WJoinQuorl *>(widget)->currentPage()))
        invite->updateAvatar();
}
} // namespace

void addWizardPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("invite_welcome"), [] { return invite(); });
    gallery.add(QStringLiteral("invite_welcome_friends"), [] {
        WInviteUser *wizard = invite();
        // The welcome page is current because invite() was given no group; with one, this cast
        // would give null.
        qobject_cast<WInviteUserWelcome *>(wizard->currentPage())->friendsButton()->setChecked(true);
        return wizard;
    });
    gallery.add(QStringLiteral("invite_name"), [] {
        // Seeding comes first here too, as group 5 may not exist before it; invite() seeds again,
        // which gives the same objects once more. Given a group, the wizard is already at the name
        // page.
        WInviteUser *wizard = invite(seeded()->groups()->groupById(5));
        auto *page = qobject_cast<WInviteUserName *>(wizard->currentPage());
        page->nameEdit()->setText(QStringLiteral("annie"));
        page->recentBox()->setChecked(true);
        return wizard;
    });
    gallery.add(
        QStringLiteral("invite_name_searching"),
        [] {
            // Without a group the wizard opens at the welcome page, so the name page has to be
            // shown explicitly. The progress is started and never finished, which keeps the
            // searching state.
            WInviteUser *wizard = invite();
            wizard->showPage(WInviteUser::PageName);
            qobject_cast<WInviteUserName *>(wizard->currentPage())->nameEdit()->setText(QStringLiteral("annie"));
            wizard->startProgress(WInviteUserName::tr("Searching users..."));
            return wizard;
        },
        900);
    gallery.add(QStringLiteral("invite_users"), [] { return users(); });
    // Group 9 is the accepted quorl among the seeded groups, so this shows the same results as the
    // entry above, invited into a community instead of a contact group.
    gallery.add(QStringLiteral("invite_users_into_community"), [] { return users(seeded()->groups()->groupById(9)); });
    gallery.add(
        QStringLiteral("invite_users_accepted"),
        [] { return finished(WInviteUserUsers::tr("%1 has accepted your invitation.").arg(QStringLiteral("Annie"))); },
        900);
    gallery.add(
        QStringLiteral("invite_users_sent"),
        [] { return finished(WInviteUserUsers::tr("Invitation sent. Answer will generate notification.")); }, 900);
    gallery.add(
        QStringLiteral("invite_users_not_sent"),
        [] {
            return finished(
                WInviteUserUsers::tr("Invitation has not been sent. Maybe because the user has already invited you."));
        },
        900);
    gallery.add(
        QStringLiteral("invite_users_sent_several"),
        [] { return finished(WInviteUserUsers::tr("Invitations sent. Answers will generate notifications.")); }, 900);
    gallery.add(QStringLiteral("invite_email"), [] { return email(); });
    gallery.add(
        QStringLiteral("invite_email_sent"),
        [] {
            // The closing steps of finished() are repeated here because that function starts from
            // the users page and uses its texts.
            WInviteUser *wizard = email();
            wizard->startProgress(WInviteUserEmail::tr("Sending invitations..."));
            wizard->finishProgress(WInviteUserEmail::tr("Invitation sent."));
            wizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
            wizard->setButtonText(QWizard::FinishButton, WInviteUserEmail::tr("Close"));
            return wizard;
        },
        900);
    gallery.add(QStringLiteral("join_search"), [] { return join(WJoinQuorl::PageSearch); });
    gallery.add(QStringLiteral("join_results"), [] { return join(WJoinQuorl::PageResults); });
    gallery.add(
        QStringLiteral("join_invite"), [] { return join(WJoinQuorl::PageInvite); }, 900, noPicture);
    gallery.add(
        QStringLiteral("join_sent"),
        [] {
            // The wizard stays on the invitation page while the outcome is shown, so noPicture
            // still finds that page and can settle the avatar.
            WJoinQuorl *wizard = join(WJoinQuorl::PageInvite);
            wizard->startProgress(WJoinQuorlInvite::tr("Sending invitation..."));
            wizard->finishProgress(WJoinQuorlInvite::tr("Invitation sent. Answer will generate notification."));
            wizard->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
            wizard->setButtonText(QWizard::FinishButton, WJoinQuorlInvite::tr("Close"));
            return wizard;
        },
        900, noPicture);
}
