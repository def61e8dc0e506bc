/*
 * Builds a modal yes/no dialog from a TDeleteQuestion and hands back the choice as a
 * TDeleteAnswer. The constructor fills the dialog; ask() runs it, reads the result and deletes it.
 */
#include "network/ui/wdeletequestion.h"

#include "core/pngpicture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

WDeleteQuestion::WDeleteQuestion(const TDeleteQuestion &question, QWidget *parent)
    : WDialog(QDialogButtonBox::Yes | QDialogButtonBox::No, parent, MODAL)
{
    auto *layout = new QVBoxLayout(this);
    mText = new QLabel(question.text, this);
    mText->setTextFormat(Qt::RichText);
    mText->setWordWrap(true);
    mText->setMinimumWidth(256);
    layout->addWidget(mText);
    // With an empty checkText mBan stays null, and ask() then reports ban as false.
    if (!question.checkText.isEmpty()) {
        layout->addSpacing(16);
        mBan = new QCheckBox(question.checkText, this);
        mBan->setChecked(question.checked);
        layout->addWidget(mBan);
    }
    setTitle(question.title);
    setSubTitle(question.subTitle);
    setPixmap(pngPixmap(question.picture));
    buttonBox()->button(QDialogButtonBox::No)->setDefault(true);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TDeleteAnswer WDeleteQuestion::ask(const TDeleteQuestion &question, QWidget *parent)
{
    // exec() runs a nested event loop in which the parent can be destroyed and take the dialog
    // with it. The QPointer then turns null, so the box is not read and nothing is deleted twice.
    QPointer<WDeleteQuestion> dialog = new WDeleteQuestion(question, parent);
    TDeleteAnswer answer;
    answer.yes = dialog->exec() == QDialog::Accepted;
    if (dialog) {
        // The box is read after No as well, so ban can be true while yes is false.
        answer.ban = dialog->banBox() && dialog->banBox()->isChecked();
        delete dialog.data();
    }
    return answer;
}
