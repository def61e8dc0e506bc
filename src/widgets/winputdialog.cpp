/*
 * Puts a label above a line edit in a modal dialog and, on Ok, sends the trimmed text through
 * textValidated and accepts.
 */
#include "widgets/winputdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

WInputDialog::WInputDialog(const QPixmap &pixmap, const QString &title, const QString &subTitle, const QString &label,
                           qint32 maxLength, const QString &text, QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    setTitle(title);
    setSubTitle(subTitle);
    mEdit = new QLineEdit(this);
    // An initial text longer than maxLength is cut to it.
    mEdit->setMaxLength(maxLength);
    mEdit->setText(text);
    mEdit->selectAll();
    mLabel = new QLabel(label, this);
    mLabel->setTextFormat(Qt::PlainText);
    mLabel->setBuddy(mEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mLabel);
    layout->addWidget(mEdit);
    setMinimumWidth(300);
    if (!pixmap.isNull())
        setPixmap(pixmap);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WInputDialog::emit_textValidated);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void WInputDialog::setAcceptSlot(const char *slot)
{
    // Otherwise Ok would run both handlers. Afterwards neither textValidated nor accept() comes
    // from Ok unless the new slot sees to it.
    disconnect(buttonBox(), &QDialogButtonBox::accepted, this, &WInputDialog::emit_textValidated);
    connect(buttonBox(), SIGNAL(accepted()), this, slot);
}

void WInputDialog::emit_textValidated()
{
    // The signal goes out before the dialog closes, and an empty text is sent too.
    emit textValidated(mEdit->text().trimmed());
    accept();
}
