#pragma once
#include "chat/kpublicchat.h"

#include <QPointer>

class KGroup;

// The chat with the contacts of one group: a public chat whose members follow the group,
// sharing the public history file.
class KGroupChat : public KPublicChat
{
    Q_OBJECT
public:
    KGroupChat(KGroup *group, const QList<KUserAccepted *> &members, KNetworkChat *manager, QObject *parent = nullptr);
    ~KGroupChat() override;

    KGroup *group() const { return mGroup; }
    QString infoText() const override;

private:
    QPointer<KGroup> mGroup;
};
