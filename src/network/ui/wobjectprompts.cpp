#include "network/ui/wobjectprompts.h"

#include "network/ui/wdeletequestion.h"
#include "widgets/werror.h"
#include "widgets/winputdialog.h"
#include "widgets/wquestion.h"

#include <QPointer>

WInputDialog *WObjectPrompts::makeTextEdit(const TTextEdit &edit, QWidget *parent)
{
    auto *dialog = new WInputDialog(QPixmap(edit.picture), edit.title, edit.subTitle, edit.label, edit.maxLength,
                                    edit.text, parent);
    if (edit.minimumWidth > 0)
        dialog->setMinimumWidth(edit.minimumWidth);
    return dialog;
}

WQuestion *WObjectPrompts::makeQuestion(const QString &title, const QString &text, QWidget *parent)
{
    return new WQuestion(QIcon(), text, title, parent);
}

TCommandPrompts WObjectPrompts::prompts()
{
    TCommandPrompts p;
    p.confirmDelete = &WDeleteQuestion::ask;
    p.editText = [](const TTextEdit &edit, QWidget *parent, QObject *context,
                    std::function<void(const QString &)> validated, std::function<void()> rejected) {
        WInputDialog *dialog = makeTextEdit(edit, parent);
        QObject::connect(dialog, &WInputDialog::textValidated, context, validated);
        QObject::connect(dialog, &QDialog::rejected, context, rejected);
        dialog->show();
    };
    p.ask = [](const QString &title, const QString &text, QWidget *parent, QObject *context,
               std::function<void()> accepted, std::function<void()> rejected) {
        WQuestion *question = makeQuestion(title, text, parent);
        QObject::connect(question, &QDialog::accepted, context, accepted);
        QObject::connect(question, &QDialog::rejected, context, rejected);
        question->show();
    };
    p.viewObject = [](QWidget *view) -> QObject * { return view; };
    p.showError = [](EServerCommandError code, QObject *view) {
        WError::showCommandError(qint32(code), qobject_cast<QWidget *>(view));
    };
    return p;
}

void WObjectPrompts::install()
{
    KCommandPrompts::install(prompts());
}
