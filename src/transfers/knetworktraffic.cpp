#include "transfers/knetworktraffic.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

KNetworkTraffic::KNetworkTraffic(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    readSettings();
    QDir().mkpath(mDownloadPath);
    if (!network->dataPath().isEmpty()) {
        mPushPath = network->dataPath() + QDir::separator() + QStringLiteral("uploads");
        QDir().mkpath(mPushPath);
    }
}

KNetworkTraffic::~KNetworkTraffic() = default;

QString KNetworkTraffic::defaultDownloadPath(const QString &userName)
{
    QString folder;
    if (KMainServices *app = KMainServices::instance(); app && app->translator())
        folder = app->translator()->translate("KNetworkTraffic", "${PRODUCTNAME} Downloads");
    else
        folder = QCoreApplication::applicationName() + QStringLiteral(" Downloads");
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator() + folder
        + QDir::separator() + userName.toLower();
    // A name may hold characters that no folder may.
    path.replace(u'*', u'_');
    return QDir::toNativeSeparators(path);
}

void KNetworkTraffic::readSettings()
{
    QSettings *settings = mNetwork->settings();
    if (!settings)
        return;
    const auto clamped = [settings](const char *key, int fallback, int low, int high) {
        return qBound(low, settings->value(QLatin1String(key), fallback).toInt(), high);
    };
    settings->beginGroup(QStringLiteral("Traffic"));
    mDownloadPath = settings->value(QStringLiteral("TrafficDownloadPath")).toString();
    if (mDownloadPath.isEmpty()) {
        const KUserList *users = mNetwork->users();
        const KUserMe *me = users ? users->me() : nullptr;
        mDownloadPath = defaultDownloadPath(me ? me->name() : QString());
        settings->setValue(QStringLiteral("TrafficDownloadPath"), mDownloadPath);
    }
    mMaxDownloads = clamped("TrafficMaxDownloads", 32767, 0, 32767);
    mMaxUploads = clamped("TrafficMaxUploads", 4, 0, 16);
    mMaxDownloadsPerUser = clamped("TrafficMaxDownloadsPerUser", 1, 0, 16);
    mMaxUploadsPerUser = clamped("TrafficMaxUploadsPerUser", 1, 0, 16);
    mDownloadSound = settings->value(QStringLiteral("TrafficDownloadSound"), true).toBool();
    mPreAllocate = settings->value(QStringLiteral("TrafficPreAllocateDownloads"), false).toBool();
    mLimitUploadSpeed = settings->value(QStringLiteral("TrafficLimitUploadSpeed"), false).toBool();
    mLimitWhileIdle = settings->value(QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), false).toBool();
    mUploadSpeedLimit = clamped("TrafficUploadSpeedLimit", 50, 0, 1048576);
    settings->endGroup();
}

void KNetworkTraffic::restoreTransfers()
{
    // TODO(KTrafficUserUpload): Downloads come back from their ".downloading.state" files and pushes from the
    // "*.xml" files of the push folder once those transfers exist; a folder with none
    // of them has nothing to restore.
    qCDebug(lcTransfers) << "restoring transfers";
}

bool KNetworkTraffic::dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact)
{
    Q_UNUSED(message);
    Q_UNUSED(contact);
    return code >= 0x400 && code <= 0x4FF;
}
