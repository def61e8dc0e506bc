/*
 * Registers the pictures of the dialog that answers invitations, and of the box and list in which
 * groups are chosen. One helper makes the dialog with its users and fills its group box, and a
 * second takes it on through a sending that ends at a limit. The groups are parsed once and shared
 * by the pictures, while the inviting users are made anew for each dialog.
 */
#include "kgallery.h"

#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/wgroupcombobox.h"
#include "users/ui/wgrouplist.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {
// My groups for the pictures, as the server would give them; the application owns them.
KGroupList *groups()
{
    // Built by the first picture that needs it and kept, so ids looked up later find the same
    // objects.
    static KGroupList *list = [] {
        auto *made = new KGroupList(nullptr);
        made->setParent(qApp);
        QDomDocument doc;
        // The names are deliberately out of alphabetical order, with an accent and an ampersand
        // among them. Id 0 is the entry selected when a picture names no group.
        doc.setContent(QStringLiteral("<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
                                      "<group><id>5</id><type>CATEGORY</type><name>Work</name></group>"
                                      "<group><id>6</id><type>CATEGORY</type><name>Family &amp; friends</name></group>"
                                      "<group><id>7</id><type>CATEGORY</type><name>Émile's band</name></group>"
                                      "<group><id>9</id><type>QUORL</type><name>Jazz lovers</name><leader>40</leader>"
                                      "<state>ACCEPTED</state></group></groups>"));
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            made->createGroup(e);
        return made;
    }();
    return list;
}

// Gives ids from 21 up: a count of 2 makes alice 21 and carol 22. The application is their parent,
// so the dialogs can keep the pointers.
QList<KUser *> inviting(int count)
{
    static const QStringList names = {QStringLiteral("alice"), QStringLiteral("carol")};
    QList<KUser *> users;
    for (int i = 0; i < count; ++i) {
        auto *user = new KUser(nullptr, UserInviteMe, 21 + i);
        // value() gives an empty name past the end of the list, so a count above 2 needs more
        // names added here.
        user->setName(names.value(i));
        user->setParent(qApp);
        users << user;
    }
    return users;
}

// The dialog lists the signed-in network's groups: the gallery has none, so it is given
// the pictures' own, the way the box would have them.
WAnswerInvitations *answer(bool accept, int count, KGroup *group = nullptr)
{
    // The group counts only when accepting; a refusal ignores the one passed in.
    WAnswerInvitations *dialog = accept
        ? new WAnswerInvitations(QStringLiteral("AcceptUsers"), inviting(count), group, nullptr)
        : new WAnswerInvitations(QStringLiteral("RefuseUsers"), inviting(count), nullptr, nullptr);
    // A dialog without a group box returns null here and is left as it is.
    if (WGroupComboBox *box = dialog->groupBox()) {
        for (KGroup *each : groups()->groups())
            box->addGroup(each);
        // Sorting moves the rows, so it comes before findData, whose result is a row number.
        box->model()->sort(0);
        // The entries are found by group id, for example 6 for the family group. An id that is not
        // there gives -1, which leaves nothing selected.
        box->setCurrentIndex(box->findData(group ? group->id() : 0));
    }
    return dialog;
}

// Goes through the sending first and then ends it with the limit text. The flag tells whose limit
// was reached, mine or the other side's.
WAnswerInvitations *limited(bool myLimit, int count)
{
    WAnswerInvitations *dialog = answer(true, count);
    dialog->messageEdit()->setText(QStringLiteral("Glad to meet you again!"));
    dialog->startProgress(count > 1 ? WAnswerInvitations::tr("Sending answers")
                                    : WAnswerInvitations::tr("Sending answer"),
                          QDialogButtonBox::Cancel);
    // The last argument of limitText asks for the singular: true for a count of 1, false for 2.
    // Close takes the place of the Cancel button of the sending.
    dialog->finishProgress(WAnswerInvitations::limitText(myLimit, count == 1), QDialogButtonBox::Close);
    return dialog;
}
} // namespace

void addInvitationPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("answer_accept"), [] { return answer(true, 1); }, 600);
    gallery.add(
        QStringLiteral("answer_accept_group"), [] { return answer(true, 2, groups()->groupById(6)); }, 600);
    gallery.add(
        QStringLiteral("answer_refuse"), [] { return answer(false, 1); }, 600);
    gallery.add(
        QStringLiteral("answer_refuse_two"),
        [] {
            WAnswerInvitations *dialog = answer(false, 2);
            dialog->messageEdit()->setText(QStringLiteral("Sorry, I do not know you."));
            dialog->blockBox()->setChecked(true);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("answer_sending"),
        [] {
            WAnswerInvitations *dialog = answer(true, 2);
            dialog->startProgress(WAnswerInvitations::tr("Sending answers"), QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("answer_limit_him"), [] { return limited(false, 1); }, 900);
    gallery.add(
        QStringLiteral("answer_limit_several"), [] { return limited(false, 2); }, 900);
    gallery.add(
        QStringLiteral("answer_limit_me"), [] { return limited(true, 2); }, 900);
    gallery.add(QStringLiteral("group_combobox"), [] {
        // The box, and its entries in their order as its list shows them.
        auto *page = new QWidget;
        page->setMinimumWidth(220);
        auto *layout = new QVBoxLayout(page);
        auto *box = new WGroupComboBox(groups(), GroupBoth, page);
        auto *entries = new QListView(page);
        // Both views share one model, so the list cannot show another order than the box. The view
        // does not own the model; the box must live as long, which the common parent sees to.
        entries->setModel(box->model());
        layout->addWidget(box);
        layout->addWidget(entries);
        return page;
    });
    gallery.add(QStringLiteral("group_list"), [] {
        auto *list = new WGroupList(groups(), QStringLiteral("Who may see this folder"));
        // One of each kind is ticked: category 5 and quorl 9.
        list->setCheckedIds({5, 9});
        list->setMinimumSize(240, 200);
        return list;
    });
}
