#pragma once
#include "network/commands/kcmdobjects.h"

class KQuorl;

// "LeaveQuorl": I leave a community, or withdraw my request to join it.
class KCmdLeaveQuorl : public KCmdObjects
{
    Q_OBJECT
public:
    KCmdLeaveQuorl();

    // The question's title and rich text, worded by my membership.
    static QString questionTitle(const KQuorl *quorl);
    static QString questionText(const KQuorl *quorl);
    static void confirmLeave(KQuorl *quorl, QWidget *parent);

public slots:
    void startLeave();
};
