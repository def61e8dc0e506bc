#include "users/kuseracceptedset.h"

#include "users/kuseraccepted.h"

#include <QFile>

KUserAcceptedSet::KUserAcceptedSet(QObject *parent)
    : KObject(USERSET, 0, parent)
{ }

void KUserAcceptedSet::add(KUserAccepted *contact)
{
    emit userAboutToBeAdded(contact);
    mContacts.append(contact);
    if (contact->share())
        connect(contact, &KUserMore::shareModified, this, &KUserAcceptedSet::emit_userShareModified);
    connect(contact, &KObject::modified, this, &KUserAcceptedSet::emit_userModified);
    emit userAdded(contact);
}

void KUserAcceptedSet::remove(KUserAccepted *contact)
{
    emit userAboutToBeRemoved(contact);
    disconnect(contact, &KObject::modified, this, &KUserAcceptedSet::emit_userModified);
    if (contact->share())
        disconnect(contact, &KUserMore::shareModified, this, &KUserAcceptedSet::emit_userShareModified);
    mContacts.removeOne(contact);
    emit userRemoved(contact);
}

QByteArray KUserAcceptedSet::avatarData(bool *pending)
{
    if (pending)
        *pending = false;
    QFile file(QStringLiteral(":/avatars/group"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void KUserAcceptedSet::emit_userShareModified()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender()))
        emit userShareModified(contact->share());
}

void KUserAcceptedSet::emit_userModified()
{
    emit userModified(qobject_cast<KUserAccepted *>(sender()));
}
