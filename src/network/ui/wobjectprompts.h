#pragma once
#include "network/commands/kcommandprompts.h"

class QWidget;
class WInputDialog;
class WQuestion;

// The windows behind the prompts of the object commands: the deletion question, the
// one-line text dialogs (surname, status message, notes), the leave question, and the
// error of a failed command.
namespace WObjectPrompts {
TCommandPrompts prompts();
void install();

WInputDialog *makeTextEdit(const TTextEdit &edit, QWidget *parent);
WQuestion *makeQuestion(const QString &title, const QString &text, QWidget *parent);
}
