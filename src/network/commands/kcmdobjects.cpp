/*
 * Runs a server command over a list of objects and keeps their busy marks in step with it. Callers
 * add the objects and their own parameters first; startCommand() then marks the objects busy,
 * appends their kinds and ids and starts the request. The answer is applied on aboutToBeDone(),
 * where "objecterror" elements fill mErrors, and done() shows a failure and schedules the
 * deletion. The objects are not owned: one that is destroyed meanwhile drops out of the list.
 */
#include "network/commands/kcmdobjects.h"

#include "core/kobject.h"
#include "network/commands/kcommandprompts.h"
#include "users/kuser.h"

#include <QDomElement>

KCmdObjects::KCmdObjects(int busyState)
    : KServerCommand(false)
    , mBusyState(busyState)
{
    connect(this, &KServerCommand::aboutToBeDone, this, &KServerCommand::updateObjectsFromXml);
    connect(this, &KServerCommand::done, this, &KCmdObjects::showFailure);
    // deleteLater() only queues the deletion, so a caller's slot called directly by done() still
    // finds the command and its errors().
    connect(this, &KServerCommand::done, this, &QObject::deleteLater);
}

KCmdObjects::~KCmdObjects()
{
    // Ends a pending request while this class can still take its ending.
    abort(false);
    // Inside a destructor this calls the reset() of this class, not a subclass's; it clears the
    // busy marks of the objects still listed.
    reset();
}

void KCmdObjects::reset()
{
    KServerCommand::reset();
    // The list is emptied before clearBusy() is called, so whatever that call sets off cannot
    // change the list being walked.
    const QList<KObject *> objects = mObjects;
    mObjects.clear();
    for (KObject *object : objects) {
        disconnect(object, &QObject::destroyed, this, &KCmdObjects::removeObject);
        object->clearBusy();
    }
    mErrors.clear();
}

void KCmdObjects::addObject(KObject *object)
{
    if (!object)
        return;
    // Duplicates are not filtered: an object added twice is sent twice.
    mObjects.append(object);
    connect(object, &QObject::destroyed, this, &KCmdObjects::removeObject);
}

void KCmdObjects::addObjects(const QList<KObject *> &objects)
{
    for (KObject *object : objects)
        addObject(object);
}

void KCmdObjects::removeObject(QObject *object)
{
    // Walks backwards because removeAt() shifts the later entries: with matches at 1 and 3,
    // removing 3 leaves 1 in place.
    for (qsizetype i = mObjects.size() - 1; i >= 0; --i) {
        // Compared as plain QObject pointers: when destroyed() is emitted, the KObject part has
        // already been torn down and must not be used.
        if (static_cast<QObject *>(mObjects.at(i)) == object) {
            disconnect(object, &QObject::destroyed, this, &KCmdObjects::removeObject);
            // Its error goes with it: no reader of errors() meets a destroyed object.
            mErrors.remove(mObjects.at(i));
            mObjects.removeAt(i);
        }
    }
}

void KCmdObjects::setView(QWidget *view)
{
    mView = KCommandAsk::viewObject(view);
}

void KCmdObjects::startCommand(const QString &name)
{
    // The two lists run in parallel: entry n of both describes object n.
    QStringList types;
    QStringList ids;
    for (KObject *object : std::as_const(mObjects)) {
        object->setBusy(mBusyState);
        types.append(KObject::kindName(object->kind()));
        ids.append(QString::number(object->id()));
    }
    addParamList(QStringLiteral("types"), types);
    addParamList(QStringLiteral("ids"), ids);
    KServerCommand::startCommand(name);
}

void KCmdObjects::updateObjectFromXml(const QDomElement &element)
{
    if (element.tagName() != QLatin1String("objecterror")) {
        KServerCommand::updateObjectFromXml(element);
        return;
    }
    const QString type = element.firstChildElement(QStringLiteral("type")).text();
    // Without this check a missing or malformed id would read as 0 and could match an object whose
    // id is 0.
    bool ok = false;
    const qint32 id = element.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
    if (!ok)
        return;
    for (KObject *object : std::as_const(mObjects)) {
        // The list may mix kinds, so the id alone does not identify an object.
        if (KObject::kindName(object->kind()) == type && object->id() == id) {
            mErrors.insert(object, element.firstChildElement(QStringLiteral("error")).text());
            return;
        }
    }
}

void KCmdObjects::showFailure()
{
    if (mShowsFailure)
        KCommandAsk::showFailure(status(), mView);
}

KCmdObjects *KCmdObjects::moveUsers(const QList<KUser *> &users, const QList<qint32> &sources, qint32 dest, bool copy,
                                    QWidget *view)
{
    auto *command = new KCmdObjects(1);
    command->setView(view);
    QStringList sourceIds;
    for (qsizetype i = 0; i < users.size(); ++i) {
        command->addObject(users.at(i));
        // value() yields 0 past the end of sources: three users with sources 5 and 7 send 5, 7, 0.
        sourceIds.append(QString::number(sources.value(i)));
    }
    command->addParamList(QStringLiteral("sources"), sourceIds);
    command->addParam(QStringLiteral("dest"), int(dest));
    // Taking users out of their groups copies nothing.
    if (dest != -1)
        command->addParam(QStringLiteral("copy"), copy);
    command->startCommand(QStringLiteral("MoveUsers"));
    // The command deletes itself after done(), so a caller that keeps this pointer needs a
    // QPointer.
    return command;
}
