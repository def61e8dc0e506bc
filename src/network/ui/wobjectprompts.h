#pragma once
#include "network/commands/kcommandprompts.h"

class QWidget;
class WInputDialog;
class WQuestion;

// The windows behind the prompts of the object commands (KCommandPrompts, answered in the
// application's links): the one-line text dialogs (surname, status message, notes) and
// the leave question.
namespace WObjectPrompts {
WInputDialog *makeTextEdit(const TTextEdit &edit, QWidget *parent);
WQuestion *makeQuestion(const QString &title, const QString &text, QWidget *parent);
}
