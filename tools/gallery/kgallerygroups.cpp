/*
 * Registers the pictures of the group dialog: new and existing groups, its separate pages, a
 * refused name and a creation under way. Existing groups come from one list parsed from XML on
 * first use, and new ones are made by passing a null group. The helpers return the dialog they
 * were given or made, so a picture can be written as one expression.
 */
#include "kgallery.h"

#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/ui/wgroupedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Groups of the pictures, as the server would give them; the application owns them.
KGroupList *groups()
{
    // The lambda runs once, on the first call, and later pictures share the same list and the same
    // group objects.
    static KGroupList *list = [] {
        auto *made = new KGroupList(nullptr);
        made->setParent(qApp);
        QDomDocument doc;
        doc.setContent(QStringLiteral(
            "<groups><group><id>5</id><type>CATEGORY</type><name>Family &amp; friends</name>"
            "<password>welcome</password></group>"
            "<group><id>9</id><type>QUORL</type><name>Jazz lovers</name><leader>40</leader><state>ACCEPTED</state>"
            "<description>Swing, bebop and the rest. We swap live recordings and scanned sleeves.</description>"
            "<tags>swing bebop live</tags><exdirectory>1</exdirectory></group></groups>"));
        // Walks the groups in document order. If the XML did not parse, the root element is null,
        // the loop does not run and the list stays empty.
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            made->createGroup(e);
        return made;
    }();
    return list;
}

// Page 0 is the main one, 1 the invitations and 2 the customization, as the picture names below
// have them.
WGroupEdit *onPage(WGroupEdit *dialog, int page)
{
    dialog->setCurrentIndex(page);
    return dialog;
}

// The fields are filled before the page is chosen, so the three pictures differ in nothing but the
// page on top.
WGroupEdit *newQuorl(int page)
{
    auto *dialog = new WGroupEdit(GroupQuorl, nullptr, nullptr);
    dialog->nameEdit()->setText(QStringLiteral("Hikers"));
    dialog->tagsEdit()->setText(QStringLiteral("walks hills maps"));
    dialog->descriptionEdit()->setPlainText(QStringLiteral("Routes, maps and photos of our Sunday walks."));
    return onPage(dialog, page);
}
} // namespace

void addGroupPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("group_edit_new_category"), [] {
        auto *dialog = new WGroupEdit(GroupPlain, nullptr, nullptr);
        dialog->nameEdit()->setText(QStringLiteral("Neighbours"));
        return dialog;
    });
    // Id 5 is the plain group in groups(); id 9, used further down, is the quorl led by user 40.
    gallery.add(QStringLiteral("group_edit_category_invitations"),
                [] { return onPage(new WGroupEdit(GroupPlain, groups()->groupById(5), nullptr), 1); });
    gallery.add(QStringLiteral("group_edit_new_quorl_main"), [] { return newQuorl(0); });
    gallery.add(QStringLiteral("group_edit_new_quorl_invitations"), [] { return newQuorl(1); });
    gallery.add(QStringLiteral("group_edit_new_quorl_customization"), [] { return newQuorl(2); });
    gallery.add(QStringLiteral("group_edit_quorl_not_mine"),
                [] { return new WGroupEdit(GroupQuorl, groups()->groupById(9), nullptr); });
    gallery.add(QStringLiteral("group_edit_quorl_not_mine_customization"),
                [] { return onPage(new WGroupEdit(GroupQuorl, groups()->groupById(9), nullptr), 2); });
    gallery.add(
        QStringLiteral("group_edit_invalid_name"),
        [] {
            auto *dialog = new WGroupEdit(GroupPlain, nullptr, nullptr);
            dialog->nameEdit()->setText(QStringLiteral("Rock & roll"));
            // The name is only typed in here; it is the second function that submits it, by
            // calling acceptGroup on the finished dialog. Its static_cast holds because this maker
            // returns a WGroupEdit.
            return dialog;
        },
        600, [](QWidget *widget) { static_cast<WGroupEdit *>(widget)->acceptGroup(); });
    gallery.add(
        QStringLiteral("group_edit_creating"),
        [] {
            WGroupEdit *dialog = newQuorl(0);
            // Translated in the context of WGroupEdit, so the text is looked up among the dialog's
            // own. Nothing ends the progress, and the dialog is pictured while busy.
            dialog->startProgress(WGroupEdit::tr("Creating quorl..."), QDialogButtonBox::Cancel);
            return dialog;
        },
        900);
}
