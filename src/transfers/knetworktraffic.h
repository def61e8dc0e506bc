#pragma once
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KNetwork;
class KUserAccepted;

// The transfer manager of one signed-in network. Made with the network's services at
// sign-in, deleted with them at close. It reads the "Traffic" settings of the user and
// keeps the download folder and the folder of pending pushes.
class KNetworkTraffic : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkTraffic(KNetwork *network);
    ~KNetworkTraffic() override;

    KNetwork *network() const { return mNetwork; }
    QString downloadPath() const { return mDownloadPath; }
    // The folder "uploads" in the user's data folder.
    QString pushPath() const { return mPushPath; }
    int maxDownloads() const { return mMaxDownloads; }
    int maxUploads() const { return mMaxUploads; }
    int maxDownloadsPerUser() const { return mMaxDownloadsPerUser; }
    int maxUploadsPerUser() const { return mMaxUploadsPerUser; }
    bool downloadSound() const { return mDownloadSound; }
    bool preAllocate() const { return mPreAllocate; }
    bool limitUploadSpeed() const { return mLimitUploadSpeed; }
    bool limitWhileIdle() const { return mLimitWhileIdle; }
    qint64 uploadSpeedLimit() const { return mUploadSpeedLimit; }
    qint64 uploadBlockSize() const { return mUploadBlockSize; }

    qreal downloadSpeed() const { return mDownloadSpeed; }
    qreal uploadSpeed() const { return mUploadSpeed; }

    // The download folder the user gets unless they chose one.
    static QString defaultDownloadPath(const QString &userName);

    // Takes every code 0x400-0x4FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact);

public slots:
    // At sign-in: the unfinished downloads and pending pushes come back.
    void restoreTransfers();

signals:
    void trafficSpeedChanged(qreal download, qreal upload);

private:
    void readSettings();

    KNetwork *mNetwork;
    QString mDownloadPath;
    QString mPushPath;
    int mMaxDownloads = 32767;
    int mMaxUploads = 4;
    int mMaxDownloadsPerUser = 1;
    int mMaxUploadsPerUser = 1;
    bool mDownloadSound = true;
    bool mPreAllocate = false;
    bool mLimitUploadSpeed = false;
    bool mLimitWhileIdle = false;
    qint64 mUploadSpeedLimit = 50;
    qint64 mUploadBudget = 0;
    qint64 mUploadBlockSize = 8192;
    qreal mDownloadSpeed = 0;
    qreal mUploadSpeed = 0;
};
