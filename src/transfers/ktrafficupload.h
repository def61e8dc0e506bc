#pragma once
#include "transfers/ktrafficuploadabstract.h"

#include <QPointer>

class KSharedFile;

// The upload of one of my shared files to the contact whose download asked for it. It
// checks the path, the contact's access and the folder password before it accepts, queues
// or refuses, and it ends when the file or its folder's rights change under it.
class KTrafficUpload : public KTrafficUploadAbstract
{
    Q_OBJECT
public:
    KTrafficUpload(const QString &path, KUserAccepted *user, KNetworkTraffic *manager);
    ~KTrafficUpload() override;

    KSharedFile *sharedFile() const { return mSharedFile; }
    // Why a request for the path with the password is refused to the contact (an abort
    // reason), or 0 when it may be served.
    static qint32 refusalFor(const QString &path, KUserAccepted *contact, const QString &password);

    // KTrafficUploadAbstract
    void request(const QString &path, qint32 remoteId, const QString &password) override;
    bool start() override;

public slots:
    void sharedFolderModified();
    void sharedFileModified();
    void sharedFileDeleted();

private:
    static qint32 reasonFor(qint32 lookUpError);
    void attachSharedFile(KSharedFile *file);
    void detachSharedFile();

    QPointer<KSharedFile> mSharedFile;
    QMetaObject::Connection mFolderConnection;
};
