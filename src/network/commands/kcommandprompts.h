#pragma once
#include "core/kprompts.h"
#include "network/commands/kservercommand.h"

#include <QObject>
#include <QString>

#include <functional>

// The prompts of the server commands (KCommandPrompts) as the commands use them.
namespace KCommandAsk {
// The object behind a view, null without a view.
QObject *viewObject(QWidget *view);
// Asks for a text on behalf of command: the trimmed answer goes to start, and a refusal
// deletes the command.
void askText(QObject *command, const TTextEdit &edit, QWidget *parent,
             const std::function<void(const QString &text)> &start);

// Shows the status unless it is a success, an abort, or the lost session that ends the
// network (the sign-in dialog tells that one).
void showFailure(EServerCommandError status, QObject *view);
}
