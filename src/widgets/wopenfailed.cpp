/*
 * Builds a dialog, shown without blocking the caller, that offers the address or path which could
 * not be opened in a read-only field. isLocal changes the wording alone; the field, its selection
 * and the copying are the same in both cases. The text is preselected, and the copy button selects
 * it again after each click.
 */
#include "widgets/wopenfailed.h"

#include "core/pngpicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WOpenFailed::WOpenFailed(const QString &shown, bool isLocal, QWidget *parent)
    : WDialog(QDialogButtonBox::Close, parent, DELETE_ON_CLOSE)
    , mAddress(new QLineEdit(shown, this))
    , mCopy(new QPushButton(tr("Copy"), this))
{
    auto *label = new QLabel(isLocal ? tr("No program could open this file or folder. Copy its path to open it "
                                          "yourself:")
                                     : tr("No program could open this address. Copy it to open it in your web "
                                          "browser:"),
                             this);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    mAddress->setReadOnly(true);
    // Wide enough for most addresses, the start of a longer one in sight, all of it selected.
    mAddress->setMinimumWidth(qMin(mAddress->fontMetrics().horizontalAdvance(shown) + 16, 560));
    // Selecting backwards from the end leaves the cursor at position 0, which keeps the start in
    // view. For a text of 5 characters this is start 5, length -5.
    mAddress->setSelection(int(shown.size()), -int(shown.size()));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mAddress);
    setTitle(isLocal ? tr("Cannot open the file or folder") : tr("Cannot open the address"));
    setSubTitle(tr("No program answered"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/error")));
    buttonBox()->addButton(mCopy, QDialogButtonBox::ActionRole);
    // Copies the whole field, not the selection, which the user may have changed in the meantime.
    connect(mCopy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(mAddress->text());
        mAddress->setSelection(int(mAddress->text().size()), -int(mAddress->text().size()));
        mAddress->setFocus();
    });
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter copies the text instead of closing the dialog.
    mCopy->setDefault(true);
}

WOpenFailed *WOpenFailed::showFailure(const QString &shown, bool isLocal, QWidget *parent)
{
    auto *dialog = new WOpenFailed(shown, isLocal, parent);
    dialog->show();
    return dialog;
}
