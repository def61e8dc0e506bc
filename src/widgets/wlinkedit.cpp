/*
 * Asks for a link's address and text and hands them over through linkAccepted. Each change of the
 * address updates the Ok button, and accepting checks the address again before the signal goes
 * out.
 */
#include "widgets/wlinkedit.h"

#include "core/pngpicture.h"
#include "widgets/kdialoglayout.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int maxLength = 300;
}

WLinkEdit *WLinkEdit::open(const QString &address, QWidget *parent)
{
    // Returns at once without waiting for the user, so the caller connects to linkAccepted on the
    // returned dialog.
    auto *dialog = new WLinkEdit(address, parent);
    dialog->show();
    return dialog;
}

WLinkEdit::WLinkEdit(const QString &address, QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
    , mTextEdit(new QLineEdit)
    , mAddressEdit(new QLineEdit)
{
    mAddressEdit->setMaxLength(maxLength);
    // An address longer than maxLength is cut here.
    mAddressEdit->setText(address);
    mTextEdit->setMaxLength(maxLength);
    auto *layout = new KDialogLayout(this);
    layout->addRow(tr("Address"), mAddressEdit);
    layout->addRow(tr("Text"), mTextEdit);
    setMinimumWidth(320);
    setTitle(tr("Add link"));
    setSubTitle(tr("Enter link address and text to display"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/addlink.png")));
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WLinkEdit::close);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WLinkEdit::acceptLink);
    connect(mAddressEdit, &QLineEdit::textChanged, this, &WLinkEdit::updateAccept);
    // The address was set before textChanged was connected, so Ok needs this first update.
    updateAccept();
    // With the address already given, the text is what remains to be typed.
    if (!address.isEmpty())
        mTextEdit->setFocus();
}

void WLinkEdit::updateAccept()
{
    if (QPushButton *ok = buttonBox()->button(QDialogButtonBox::Ok))
        ok->setEnabled(!mAddressEdit->text().isEmpty());
}

void WLinkEdit::acceptLink()
{
    const QString address = mAddressEdit->text();
    // Ok stays disabled without an address, but a default-button press must not slip through.
    if (address.isEmpty())
        return;
    // An empty text falls back to the address; one of spaces is not empty and is kept.
    const QString text = mTextEdit->text().isEmpty() ? address : mTextEdit->text();
    // Sent before accept, while the dialog is still open.
    emit linkAccepted(address, text);
    accept();
}
