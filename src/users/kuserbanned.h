#pragma once
#include "users/kuser.h"

// A user I blocked; its surname can still be edited in place.
class KUserBanned : public KUser
{
    Q_OBJECT
public:
    KUserBanned(KNetwork *network, int id);

    QIcon icon() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    bool isRenamable() const override { return true; }
};
