#pragma once
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcommandprompts.h"

#include <QPointer>

// "RenameObject": my surname for a user (empty clears it) or the name of my group.
class KCmdRenameObject : public KCmdObjects
{
    Q_OBJECT
public:
    explicit KCmdRenameObject(KObject *object);

    KObject *object() const { return mObject; }

    static KCmdRenameObject *rename(KObject *object, const QString &name, QWidget *view = nullptr);
    // The surname dialog for a user; any other kind gets none.
    static void editSurname(KObject *object, QWidget *parent);
    static TTextEdit surnameEdit(KObject *object);

    static constexpr qint32 MaxSurnameLength = 64;

public slots:
    void startRename(const QString &name);

private:
    QPointer<KObject> mObject;
};
