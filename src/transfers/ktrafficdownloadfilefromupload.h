#pragma once
#include "transfers/ktrafficdownloadfile.h"

#include <QPointer>

class KSharedItem;

// A file a contact pushes into one of my shared folders: a download that is not mine to
// start, written straight into the folder, that checks before each request whether the
// contact may still write there, and keeps a shorter record.
class KTrafficDownloadFileFromUpload : public KTrafficDownloadFile
{
    Q_OBJECT
public:
    KTrafficDownloadFileFromUpload(const QString &destination, const QString &temporaryPath, KUserAccepted *sender,
                                   qint64 size, const QDateTime &date, const QString &password,
                                   KNetworkTraffic *manager);
    ~KTrafficDownloadFileFromUpload() override;

    // The share path of my folder receiving the file.
    QString destination() const { return mDestination; }
    // The file's entry in my shared folder.
    QString sharePath() const;
    // Where a pushed file of this name lands: empty when the destination names no place
    // in my folders or the name could lead out of it.
    static QString localTarget(const QString &destination, const QString &temporaryPath);

    QVariant data(int role) const override;
    void streamState(QDataStream &stream) const override;

public slots:
    void verifyDestination() override;
    void sourceStateChanged(KTrafficItem *source, qint32 oldState) override;

private:
    void readState();

    QString mDestination;
    QPointer<KSharedItem> mWatched;
};
