#pragma once
#include "core/kobject.h"

#include <QList>

class KUserAccepted;
class KUserShare;

// An ordered set of contacts that does not own them, such as the contacts connected now.
class KUserAcceptedSet : public KObject
{
    Q_OBJECT
public:
    explicit KUserAcceptedSet(QObject *parent = nullptr);

    void add(KUserAccepted *contact);
    void remove(KUserAccepted *contact);

    QList<KUserAccepted *> users() const { return mContacts; }
    int indexOf(KUserAccepted *contact) const { return mContacts.indexOf(contact); }
    int count() const { return mContacts.size(); }
    KUserAccepted *at(int index) const { return mContacts.at(index); }

    QByteArray avatarData(bool *pending = nullptr) override;

signals:
    void userAboutToBeAdded(KUserAccepted *contact);
    void userAdded(KUserAccepted *contact);
    void userAboutToBeRemoved(KUserAccepted *contact);
    void userRemoved(KUserAccepted *contact);
    void userModified(KUserAccepted *contact);
    void userShareModified(KUserShare *share);

public slots:
    void emit_userShareModified();
    void emit_userModified();

private:
    QList<KUserAccepted *> mContacts;
};
