/*
 * Holds the state that the server's objects have in common and the defaults that concrete kinds
 * override. The setters follow one pattern: an unchanged value returns silently, otherwise the
 * value is stored first and the signals follow, so a slot that reads the object back sees the new
 * state.
 */
#include "core/kobject.h"

#include "core/kmainservices.h"
#include "core/ksession.h"

#include <QCoreApplication>

KObject::KObject(EObjectType kind, qint32 id, QObject *parent)
    : KItem(id, parent)
    , mKind(kind)
{ }

void KObject::setBusy(int state)
{
    if (state == mBusy)
        return;
    mBusy = state;
    emit actionsChanged(this);
    emit modified();
}

void KObject::clearBusy()
{
    if (mBusy == 0)
        return;
    // Zero means idle, so this has the same effect as setBusy(0).
    mBusy = 0;
    emit actionsChanged(this);
    emit modified();
}

void KObject::setAvatarVersion(qint32 version)
{
    if (version == mAvatarVersion)
        return;
    mAvatarVersion = version;
    emit avatarVersionChanged(version);
    emit modified();
    emit avatarDataChanged();
}

void KObject::requestUpdate()
{
    // Without an application object or a network the request is dropped, not kept for later.
    if (KSession *session = KMainServices::currentSession())
        session->requestUpdate(this);
}

QIcon KObject::icon() const
{
    return QIcon();
}

QString KObject::filePath() const
{
    return QString();
}

QString KObject::mimeType() const
{
    return kindMimeType(mKind);
}

bool KObject::isRenamable() const
{
    return false;
}

void KObject::setName(const QString &name)
{
    // The name lives in the QObject's objectName, so setting it also emits objectNameChanged,
    // before modified().
    if (name == objectName())
        return;
    setObjectName(name);
    emit modified();
}

QString KObject::title() const
{
    return name();
}

QString KObject::subTitle() const
{
    return QString();
}

QString KObject::statusText() const
{
    return QString();
}

void KObject::emit_modified() { }

QString KObject::busyText(int state)
{
    // State 2 gives "Deleting..."; a state without its own text, such as 1, reads "Updating...".
    switch (state) {
    case 2: return QCoreApplication::translate("KObject", "Deleting...");
    case 3: return QCoreApplication::translate("KObject", "Renaming...");
    case 4: return QCoreApplication::translate("KObject", "Updating profile...");
    default: return QCoreApplication::translate("KObject", "Updating...");
    }
}

QString KObject::kindName(int kind)
{
    switch (kind) {
    case GROUP: return QStringLiteral("GROUP");
    case USER: return QStringLiteral("USER");
    case CHATMESSAGE: return QStringLiteral("CHATMESSAGE");
    case BLOGTICKET: return QStringLiteral("BLOGTICKET");
    case USERSET: return QStringLiteral("USERSET");
    case UNKNOWN: return QStringLiteral("UNKNOWN");
    // A number outside the enum gives a null string, unlike UNKNOWN, which has a name.
    default: return QString();
    }
}

QString KObject::kindMimeType(int kind)
{
    // USER (1) gives "kobject/user"; a number outside the enum leaves just "kobject/".
    return QLatin1String("kobject/") + kindName(kind).toLower();
}
