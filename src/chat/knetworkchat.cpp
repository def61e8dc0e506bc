#include "chat/knetworkchat.h"

#include "core/kimportv2.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "users/kuserme.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Far more than the server ever holds for one user; a longer file is not ours.
constexpr quint32 maxIdsToDelete = 100000;
}

KNetworkChat::KNetworkChat(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    // Made before any chat follows closed(), so the public chat goes before the others trim.
    connect(network, &KNetwork::opened, this, &KNetworkChat::networkOpened);
    connect(network, &KNetwork::closed, this, &KNetworkChat::networkClosed);
}

KNetworkChat::~KNetworkChat() = default;

QString KNetworkChat::chatFolder() const
{
    return mNetwork->dataPath() + QDir::separator() + QStringLiteral("chat");
}

QString KNetworkChat::idsFilePath() const
{
    const KMainServices *app = KMainServices::instance();
    const QString base =
        app ? app->dataLocation() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString meId = mNetwork->settings() ? mNetwork->settings()->group() : QString();
    return QStringLiteral("%1/servermessagestodelete%2.dat").arg(base, meId);
}

void KNetworkChat::networkOpened()
{
    QDir().mkpath(chatFolder());
    // Version 2's chat alerts come over once, before the settings are first read.
    // TODO(KChat): with the chats, this runs right after the public chat is made.
    if (QSettings *settings = mNetwork->settings()) {
        const KUserMe *me = mNetwork->me();
        KImportV2 import;
        import.importChat(*settings, me ? me->name() : QString());
    }
    chatSettings();
    loadIds();
    // The shortcut table, the public chat and the deletion of the held messages on the
    // server start here with the chats.
}

void KNetworkChat::networkClosed()
{
    saveIds();
}

bool KNetworkChat::handleServerElement(const QDomElement &element)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("chatmessagenotfound")) {
        bool ok = false;
        const qint32 id = element.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
        if (ok)
            mIdsToDelete.removeAll(id);
        return true;
    }
    if (tag != QLatin1String("chatmessage"))
        return false;
    bool ok = false;
    const qint32 id = element.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
    // TODO(KChat): Remembered so that the server can be told to drop it; the message itself goes
    // to the sender's private chat once chats exist.
    if (ok && !mIdsToDelete.contains(id))
        mIdsToDelete.append(id);
    return true;
}

TChatSettings KNetworkChat::chatSettings()
{
    if (mSettings)
        return *mSettings;
    TChatSettings s;
    if (QSettings *settings = mNetwork->settings()) {
        settings->beginGroup(QStringLiteral("Chat"));
        s.emoticons = settings->value(QStringLiteral("Emoticons"), 2).toInt();
        s.publicSoundAlert = settings->value(QStringLiteral("Public/SoundAlert"), true).toBool();
        s.publicVisualAlert = settings->value(QStringLiteral("Public/VisualAlert"), true).toBool();
        s.privateSoundAlert = settings->value(QStringLiteral("Private/SoundAlert"), true).toBool();
        s.privateVisualAlert = settings->value(QStringLiteral("Private/VisualAlert"), true).toBool();
        settings->endGroup();
    }
    mSettings = s;
    return s;
}

void KNetworkChat::saveChatSettings(const TChatSettings &s)
{
    if (QSettings *settings = mNetwork->settings()) {
        settings->beginGroup(QStringLiteral("Chat"));
        settings->setValue(QStringLiteral("Emoticons"), s.emoticons);
        settings->setValue(QStringLiteral("Public/SoundAlert"), s.publicSoundAlert);
        settings->setValue(QStringLiteral("Public/VisualAlert"), s.publicVisualAlert);
        settings->setValue(QStringLiteral("Private/SoundAlert"), s.privateSoundAlert);
        settings->setValue(QStringLiteral("Private/VisualAlert"), s.privateVisualAlert);
        settings->endGroup();
    }
    mSettings = s;
}

void KNetworkChat::loadIds()
{
    mIdsToDelete.clear();
    QFile file(idsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 count = 0;
    in >> count;
    if (count > maxIdsToDelete) {
        qCWarning(lcChat) << "ignoring an ids file of" << count << "entries";
        return;
    }
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        in >> id;
        if (in.status() == QDataStream::Ok)
            mIdsToDelete.append(id);
    }
}

void KNetworkChat::saveIds()
{
    const QString path = idsFilePath();
    if (mIdsToDelete.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(mIdsToDelete.size());
    for (qint32 id : std::as_const(mIdsToDelete))
        out << id;
    if (!file.commit())
        qCWarning(lcChat) << "cannot write" << path;
}
