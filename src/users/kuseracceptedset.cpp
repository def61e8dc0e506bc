#include "users/kuseracceptedset.h"

#include "shares/kusershare.h"
#include "users/kuseraccepted.h"

#include <QFile>

KUserAcceptedSet::KUserAcceptedSet(QObject *parent)
    : KObject(USERSET, 0, parent)
{ }

void KUserAcceptedSet::add(KUserAccepted *contact)
{
    emit userAboutToBeAdded(contact);
    mContacts.append(contact);
    if (KUserShare *share = contact->share())
        connect(share, &KSharedItem::modified, this, &KUserAcceptedSet::emit_userShareModified);
    connect(contact, &KObject::modified, this, &KUserAcceptedSet::emit_userModified);
    emit userAdded(contact);
}

void KUserAcceptedSet::remove(KUserAccepted *contact)
{
    emit userAboutToBeRemoved(contact);
    disconnect(contact, &KObject::modified, this, &KUserAcceptedSet::emit_userModified);
    if (KUserShare *share = contact->share())
        disconnect(share, &KSharedItem::modified, this, &KUserAcceptedSet::emit_userShareModified);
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
    if (auto *share = qobject_cast<KUserShare *>(sender()))
        emit userShareModified(share);
}

void KUserAcceptedSet::emit_userModified()
{
    emit userModified(qobject_cast<KUserAccepted *>(sender()));
}
