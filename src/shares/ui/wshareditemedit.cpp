/*
 * Lets the user edit one customization for a set of shared items and writes the result into those
 * still there. The constructor hooks the deletion signals of the items and the two buttons; after
 * that the dialog ends either through acceptEdit, which applies and saves, or through reject.
 */
#include "shares/ui/wshareditemedit.h"

#include "core/pngpicture.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareditem.h"
#include "shares/ui/wsharedcustomize.h"

#include <QVBoxLayout>

WSharedItemEdit *WSharedItemEdit::open(const QList<KSharedItem *> &items, QWidget *parent)
{
    auto *dialog = new WSharedItemEdit(items, parent);
    dialog->show();
    return dialog;
}

WSharedItemEdit::WSharedItemEdit(const QList<KSharedItem *> &items, QWidget *parent)
    : WDialog(parent, DELETE_ON_CLOSE | MODAL)
    , mCustomize(nullptr)
{
    for (KSharedItem *item : items) {
        mItems.append(item);
        connect(item, &KSharedItem::aboutToBeDeleted, this, &WSharedItemEdit::itemGoing);
        // A tree dropped whole deletes its items without a word each.
        connect(item, &QObject::destroyed, this, &WSharedItemEdit::itemGoing);
    }
    mCustomize = new WSharedCustomize(items, false, nullptr);
    auto *box = new QVBoxLayout(this);
    box->addWidget(mCustomize);
    setTitle(tr("Customization"));
    setSubTitle(items.size() < 2 ? tr("Customize appearance of this element")
                                 : tr("Customize appearance of these elements"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/customize")));
    setMinimumWidth(400);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WSharedItemEdit::acceptEdit);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WSharedItemEdit::reject);
}

WSharedItemEdit::~WSharedItemEdit() = default;

void WSharedItemEdit::itemGoing()
{
    // Nothing is applied any more, not even by an OK during the fade-out.
    mItems.clear();
    // The page is disabled as well as the list emptied, so that it takes no more input while the
    // dialog closes; acceptEdit tests both.
    mCustomize->setEnabled(false);
    reject();
}

void WSharedItemEdit::acceptEdit()
{
    if (mItems.isEmpty() || !mCustomize->isEnabled())
        return;
    // An empty fragment leaves the dialog open and the items as they were.
    const QString fragment = mCustomize->customXml();
    if (fragment.isEmpty())
        return;
    // The items are held through QPointer: one deleted while the earlier ones are written reads as
    // null and is skipped.
    for (const QPointer<KSharedItem> &item : std::as_const(mItems)) {
        if (!item)
            continue;
        item->setCustomXml(fragment);
        if (KSharedCustom *custom = item->custom())
            custom->save();
    }
    accept();
}
