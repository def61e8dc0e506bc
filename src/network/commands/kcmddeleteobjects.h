#pragma once
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcommandprompts.h"

// "DeleteObjects": contacts, blocked and invited users, groups and quorls, after a
// question; a user deleted with the ban box ticked is blocked as well.
class KCmdDeleteObjects : public KCmdObjects
{
    Q_OBJECT
public:
    KCmdDeleteObjects();

    void start();
    // The words of the question for the objects added so far; an empty text when there
    // is nothing to ask (no user and no group).
    TDeleteQuestion question(bool ban) const;
    // True when the user said Yes or there was nothing to ask; on No the command deletes
    // itself later.
    bool confirm(QWidget *parent, bool ban);
    bool confirmAndStart(QWidget *parent, bool ban);

    static bool confirmAndDelete(const QList<KObject *> &objects, QWidget *parent, bool ban);
    static bool confirmAndDelete(KObject *object, QWidget *parent, bool ban);
};
