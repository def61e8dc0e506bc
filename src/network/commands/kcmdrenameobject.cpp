/*
 * Sends a new name for one object, given directly through rename() or typed into the surname
 * dialog of editSurname(). Both ways end in startRename(), which lists the object, adds the name
 * and starts the command.
 */
#include "network/commands/kcmdrenameobject.h"

#include "core/kobject.h"

KCmdRenameObject::KCmdRenameObject(KObject *object)
    : KCmdObjects(3)
    , mObject(object)
{ }

void KCmdRenameObject::startRename(const QString &name)
{
    // The object may have been destroyed while the dialog was open. No request starts then, so no
    // done() would free the command.
    if (!mObject) {
        deleteLater();
        return;
    }
    // reset() empties the object list, so the object has to be added after it.
    reset();
    addObject(mObject);
    addParam(QStringLiteral("name"), name);
    startCommand(QStringLiteral("RenameObject"));
}

KCmdRenameObject *KCmdRenameObject::rename(KObject *object, const QString &name, QWidget *view)
{
    auto *command = new KCmdRenameObject(object);
    command->setView(view);
    command->startRename(name);
    // With a null object the command is already scheduled for deletion here.
    return command;
}

TTextEdit KCmdRenameObject::surnameEdit(KObject *object)
{
    TTextEdit edit;
    edit.picture = QStringLiteral(":/wdialog/edituser");
    edit.title = tr("Surname");
    edit.subTitle = tr("Enter a surname for the user");
    edit.label = tr("Surname");
    edit.maxLength = MaxSurnameLength;
    edit.text = object ? object->title() : QString();
    return edit;
}

void KCmdRenameObject::editSurname(KObject *object, QWidget *parent)
{
    if (!object || object->kind() != KObject::USER)
        return;
    auto *command = new KCmdRenameObject(object);
    command->setView(parent);
    KCommandAsk::askText(command, surnameEdit(object), parent,
                         [command](const QString &text) { command->startRename(text); });
}
