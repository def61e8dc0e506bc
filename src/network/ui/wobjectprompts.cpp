/*
 * Turns prompt data into dialogs that are returned without being shown, leaving the caller to run
 * them.
 */
#include "network/ui/wobjectprompts.h"

#include "core/pngpicture.h"
#include "widgets/winputdialog.h"
#include "widgets/wquestion.h"

WInputDialog *WObjectPrompts::makeTextEdit(const TTextEdit &edit, QWidget *parent)
{
    auto *dialog = new WInputDialog(pngPixmap(edit.picture), edit.title, edit.subTitle, edit.label, edit.maxLength,
                                    edit.text, parent);
    // Zero or less keeps the dialog's own minimum width.
    if (edit.minimumWidth > 0)
        dialog->setMinimumWidth(edit.minimumWidth);
    return dialog;
}

WQuestion *WObjectPrompts::makeQuestion(const QString &title, const QString &text, QWidget *parent)
{
    // The text goes before the title here, the reverse of this function's own parameters.
    return new WQuestion(QIcon(), text, title, parent);
}
