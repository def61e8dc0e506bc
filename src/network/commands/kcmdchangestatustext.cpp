/*
 * Lets the user edit one text of an object and sends it to the server. The static entry points
 * fill in the dialog's texts and pass them to edit(), which creates the command; the entered text
 * then goes to startChangeText(), and done() leads to changeDone(), which ends the command.
 */
#include "network/commands/kcmdchangestatustext.h"

#include "users/kuser.h"
#include "users/kuserme.h"

KCmdChangeStatusText::KCmdChangeStatusText(KObject *object)
    : KServerCommand(false)
    , mObject(object)
{
    connect(this, &KServerCommand::done, this, &KCmdChangeStatusText::changeDone);
}

KCmdChangeStatusText::~KCmdChangeStatusText()
{
    // changeDone() clears mObject, so this covers a command that goes away without having
    // finished.
    if (mObject)
        mObject->clearBusy();
}

void KCmdChangeStatusText::setView(QWidget *view)
{
    mView = KCommandAsk::viewObject(view);
}

void KCmdChangeStatusText::startChangeText(const QString &text)
{
    if (!mObject)
        return;
    mObject->setBusy(4);
    reset();
    addParam(QStringLiteral("id"), int(mObject->id()));
    addParam(QStringLiteral("text"), text.trimmed());
    startCommand(QStringLiteral("ChangeStatusText"));
}

void KCmdChangeStatusText::changeDone()
{
    if (mObject) {
        mObject->clearBusy();
        mObject.clear();
        if (status() == EServerCommandError::OK)
            updateObjectsFromXml();
    }
    KCommandAsk::showFailure(status(), mView);
    // The slot runs on the command's own done() signal, so the deletion has to wait for the event
    // loop.
    deleteLater();
}

TTextEdit KCmdChangeStatusText::statusTextEdit(KObject *me)
{
    TTextEdit edit;
    edit.picture = QStringLiteral(":/wdialog/editmyuser");
    edit.title = tr("Status message (WIP)");
    edit.subTitle = tr("Enter your status message");
    edit.label = tr("Status message");
    edit.maxLength = MaxTextLength;
    // The entry points build the texts before edit() checks the object, so a null one must be
    // accepted here.
    edit.text = me ? me->statusText() : QString();
    edit.minimumWidth = 275;
    return edit;
}

TTextEdit KCmdChangeStatusText::commentsEdit(KUser *user)
{
    TTextEdit edit;
    edit.picture = QStringLiteral(":/wdialog/edituser");
    edit.title = tr("Notes");
    edit.subTitle = tr("Enter a comment on the user");
    edit.label = tr("Notes");
    edit.maxLength = MaxTextLength;
    edit.text = user ? user->comments() : QString();
    edit.minimumWidth = 300;
    return edit;
}

void KCmdChangeStatusText::edit(KObject *object, const TTextEdit &edit, QWidget *parent)
{
    if (!object)
        return;
    auto *command = new KCmdChangeStatusText(object);
    command->setView(parent);
    KCommandAsk::askText(command, edit, parent, [command](const QString &text) { command->startChangeText(text); });
}

void KCmdChangeStatusText::editMyStatusText(QWidget *parent)
{
    KUserMe *me = KUserMe::me();
    edit(me, statusTextEdit(me), parent);
}

void KCmdChangeStatusText::editComments(KUser *user, QWidget *parent)
{
    edit(user, commentsEdit(user), parent);
}
