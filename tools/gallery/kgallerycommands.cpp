/*
 * Registers the pictures of the questions and text prompts that go with deleting, leaving,
 * renaming and editing. An entry makes a few throwaway contacts, groups or quorls, has a command
 * class word its question or describe its edit from them, and gives the result to a dialog. Those
 * objects die when the maker returns, while the dialog lives on, so the wording must be finished
 * before then.
 */
#include "kgallery.h"

#include "network/commands/kcmdchangestatustext.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdleavequorl.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/ui/wdeletequestion.h"
#include "network/ui/wobjectprompts.h"
#include "users/kgroup.h"
#include "users/kquorl.h"
#include "users/kuser.h"
#include "widgets/winputdialog.h"
#include "widgets/wquestion.h"

#include <memory>
#include <vector>

namespace {
// Objects made only to word a question; they go once it is worded.
struct TObjects
{
    // The pointers delete through KObject, whatever the real type, so its destructor must stay
    // virtual.
    std::vector<std::unique_ptr<KObject>> owned;

    // The caller borrows the pointer: it stays good until this TObjects goes, and must not be
    // deleted by hand.
    KUser *user(int id, const QString &name, EUserType type)
    {
        // The constructor wants the type before the id, the other way round from this helper;
        // KGroup below takes its id first.
        auto *user = new KUser(nullptr, type, id);
        user->setName(name);
        owned.emplace_back(user);
        return user;
    }
    KGroup *group(int id, const QString &name)
    {
        auto *group = new KGroup(nullptr, id, GroupPlain);
        group->setName(name);
        owned.emplace_back(group);
        return group;
    }
};

// Takes the objects from the fill callback, so each picture states just what is being deleted.
// Locals die in reverse order: the command, declared second, goes before the objects it was given.
QWidget *deletion(const std::function<void(TObjects &, KCmdDeleteObjects &)> &fill, bool ban = false)
{
    TObjects objects;
    KCmdDeleteObjects command;
    fill(objects, command);
    return new WDeleteQuestion(command.question(ban));
}

// The state chooses the case to word: QuorlAccepted is a member leaving, QuorlInvited a join being
// cancelled. The quorl sits on the stack, so title and text are both taken from it before the
// return.
QWidget *leave(EQuorlState state)
{
    KQuorl quorl(nullptr, 9);
    // Qt can read an ampersand as a shortcut mark, so this name shows whether the question keeps
    // it.
    quorl.setName(QStringLiteral("Jazz & blues"));
    quorl.setMembershipState(state);
    return WObjectPrompts::makeQuestion(KCmdLeaveQuorl::questionTitle(&quorl), KCmdLeaveQuorl::questionText(&quorl),
                                        nullptr);
}
} // namespace

void addCommandPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("delete_contact"), [] {
        return deletion(
            [](TObjects &o, KCmdDeleteObjects &c) { c.addObject(o.user(2, QStringLiteral("bob"), UserAccepted)); });
    });
    gallery.add(QStringLiteral("delete_contact_ban"), [] {
        return deletion(
            [](TObjects &o, KCmdDeleteObjects &c) { c.addObject(o.user(2, QStringLiteral("bob"), UserAccepted)); },
            true);
    });
    gallery.add(QStringLiteral("delete_blocked"), [] {
        return deletion(
            [](TObjects &o, KCmdDeleteObjects &c) { c.addObject(o.user(3, QStringLiteral("carol"), UserBanned)); });
    });
    // Two contacts of the same kind, where delete_users below mixes an accepted one with a banned
    // one.
    gallery.add(QStringLiteral("delete_two_blocked"), [] {
        return deletion([](TObjects &o, KCmdDeleteObjects &c) {
            c.addObject(o.user(3, QStringLiteral("carol"), UserBanned));
            c.addObject(o.user(4, QStringLiteral("dave"), UserBanned));
        });
    });
    gallery.add(QStringLiteral("delete_users"), [] {
        return deletion([](TObjects &o, KCmdDeleteObjects &c) {
            c.addObject(o.user(2, QStringLiteral("bob"), UserAccepted));
            c.addObject(o.user(3, QStringLiteral("carol"), UserBanned));
        });
    });
    gallery.add(QStringLiteral("delete_user_and_groups"), [] {
        return deletion([](TObjects &o, KCmdDeleteObjects &c) {
            c.addObject(o.user(2, QStringLiteral("bob"), UserAccepted));
            c.addObject(o.group(5, QStringLiteral("Friends")));
            c.addObject(o.group(6, QStringLiteral("Work")));
            c.addObject(o.group(7, QStringLiteral("Band")));
        });
    });
    // The name holds an ampersand and angle brackets, which would vanish or turn into markup if
    // they were not escaped.
    gallery.add(QStringLiteral("delete_group"), [] {
        return deletion(
            [](TObjects &o, KCmdDeleteObjects &c) { c.addObject(o.group(5, QStringLiteral("Friends & <co>"))); });
    });
    gallery.add(QStringLiteral("edit_surname"), [] {
        // Must outlive the surnameEdit call, which reads bob.
        TObjects o;
        return WObjectPrompts::makeTextEdit(
            KCmdRenameObject::surnameEdit(o.user(2, QStringLiteral("bob"), UserAccepted)), nullptr);
    });
    gallery.add(QStringLiteral("edit_status_message"), [] {
        // No user is passed, so the text to edit is filled in by hand on the next line.
        TTextEdit edit = KCmdChangeStatusText::statusTextEdit(nullptr);
        edit.text = QStringLiteral("Back on Monday");
        return WObjectPrompts::makeTextEdit(edit, nullptr);
    });
    gallery.add(QStringLiteral("edit_notes"), [] {
        TObjects o;
        KUser *bob = o.user(2, QStringLiteral("bob"), UserAccepted);
        // Set before commentsEdit is asked, or the prompt would have no notes to start from.
        bob->setComments(QStringLiteral("Met at the jazz festival"));
        return WObjectPrompts::makeTextEdit(KCmdChangeStatusText::commentsEdit(bob), nullptr);
    });
    gallery.add(QStringLiteral("leave_community"), [] { return leave(QuorlAccepted); });
    gallery.add(QStringLiteral("leave_cancel_join"), [] { return leave(QuorlInvited); });
}
