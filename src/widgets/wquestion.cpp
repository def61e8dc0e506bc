/*
 * Builds a confirmation box whose buttons end in accept or reject. showQuestion returns as soon as
 * the box is shown, so a caller learns the answer from the signals of the returned dialog, not
 * from a return value.
 */
#include "widgets/wquestion.h"

#include "core/pngpicture.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WQuestion::WQuestion(const QIcon &icon, const QString &text, const QString &title, QWidget *parent)
    : WDialog(QDialogButtonBox::Yes | QDialogButtonBox::No, parent, DELETE_ON_CLOSE | MODAL)
{
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setMinimumWidth(256);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    setTitle(title.isEmpty() ? tr("Are you sure ?") : title);
    setSubTitle(tr("Please confirm"));
    // A null icon falls back to the built-in error picture.
    setPixmap(icon.isNull() ? pngPixmap(QStringLiteral(":/wdialog/error")) : icon.pixmap(24));
    // A stray Enter declines instead of confirming.
    buttonBox()->button(QDialogButtonBox::No)->setDefault(true);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

WQuestion *WQuestion::showQuestion(const QIcon &icon, const QString &text, const QString &title, QWidget *parent)
{
    auto *question = new WQuestion(icon, text, title, parent);
    question->show();
    return question;
}
