#pragma once
#include "network/commands/kservercommand.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// The deletion question as the logic words it; the text is rich text with every title
// from outside already escaped.
struct TDeleteQuestion
{
    QString text;
    QString title;
    QString subTitle;
    QString picture;
    // Empty: no check box.
    QString checkText;
    bool checked = false;
};

struct TDeleteAnswer
{
    bool yes = false;
    // The check box was there and ticked.
    bool ban = false;
};

// A one-line text to ask for: the surname, my status message, my notes on a contact.
struct TTextEdit
{
    QString picture;
    QString title;
    QString subTitle;
    QString label;
    qint32 maxLength = 0;
    QString text;
    qint32 minimumWidth = 0;
};

// How the server commands of the users' own objects ask and tell: the windows install
// these once (the logic has no window of its own). Without them nothing is asked, which
// reads as No, and nothing is shown.
struct TCommandPrompts
{
    // Modal: returns once the question is answered.
    std::function<TDeleteAnswer(const TDeleteQuestion &, QWidget *parent)> confirmDelete;
    // Without blocking: exactly one of validated (the trimmed text) or rejected runs
    // later, and neither once the context object is gone.
    std::function<void(const TTextEdit &, QWidget *parent, QObject *context,
                       std::function<void(const QString &)> validated, std::function<void()> rejected)>
        editText;
    // Without blocking: a yes-or-no question whose title is plain text and text rich text.
    std::function<void(const QString &title, const QString &text, QWidget *parent, QObject *context,
                       std::function<void()> accepted, std::function<void()> rejected)>
        ask;
    // The object behind a view, so that the logic can follow it without knowing widgets.
    std::function<QObject *(QWidget *)> viewObject;
    // A failed command, shown over the view that started it (null: no view).
    std::function<void(EServerCommandError, QObject *view)> showError;
};

namespace KCommandPrompts {
void install(const TCommandPrompts &prompts);
const TCommandPrompts &prompts();
QObject *viewObject(QWidget *view);
// Asks for a text on behalf of command: the trimmed answer goes to start, a refusal
// deletes the command, and so does having no prompt to ask with.
void askText(QObject *command, const TTextEdit &edit, QWidget *parent,
             const std::function<void(const QString &text)> &start);

// Shows the status unless it is a success, an abort, or the lost session that ends the
// network (the sign-in dialog tells that one).
void showFailure(EServerCommandError status, QObject *view);
}
