#pragma once
#include "transfers/ktrafficuploadabstract.h"

// The push of one of my local files into a folder of a contact. It offers the file under a
// temporary name; the contact's download then asks for it like any other. Until it
// completes it stays on disk as "<number>.xml" in the uploads folder, so that it comes
// back at the next sign-in; the folder password stays in the secret store.
class KTrafficUserUpload : public KTrafficUploadAbstract
{
    Q_OBJECT
public:
    // Number 0: a new push, which takes the next free number and saves its file.
    KTrafficUserUpload(qint32 number, const QString &localPath, const QString &destination, KUserAccepted *contact,
                       const QString &password, KNetworkTraffic *manager);
    ~KTrafficUserUpload() override;

    qint32 number() const { return mNumber; }
    QString destination() const { return mDestination; }
    QString remotePath() const { return mRemotePath; }
    // The local file, with native separators.
    QString localPath() const;
    // The pending-push file of this push.
    QString pushFilePath() const;
    // Where the folder password is kept in the secret store.
    QString secretKey() const;
    static QString secretKeyFor(qint32 number);

    // Writes the pending-push file (the password stays out of it).
    void save() const;
    // Removes the pending-push file and the kept password.
    void removeFile() const;
    // A password an older file held in clear goes to the secret store; the file keeps it
    // until the store has it.
    void movePasswordToSecretStore();

    // The second path component is "^^Upload..." (the name a push is offered under).
    static bool isTemporaryName(const QString &path);
    static QString temporaryName(qint32 number, const QString &destination, const QString &localPath);
    // The number the next new push starts looking from.
    static qint32 nextNumber();

    // KItem
    QVariant data(int role) const override;
    KThumbnail *createThumbnail() override;
    QString thumbnailKey() const override;
    // KTrafficItem
    void requeue() override;
    bool start() override;
    void request(const QString &path, qint32 remoteId, const QString &password) override;

public slots:
    void deleteByUser() override;

protected:
    void onStateChanged(qint32 oldState) override;

private:
    static qint32 takeNumber(qint32 number, KNetworkTraffic *manager);
    void readLocalFile();

    qint32 mNumber;
    QString mDestination;
    QString mRemotePath;
    bool mPasswordInFile = false;
};
