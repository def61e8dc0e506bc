#pragma once
#include "core/userkinds.h"
#include "network/commands/kservercommand.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

class KObject;

// "GetAvatar": the picture of a user or group, by object, by id and kind or by user
// name, on the low-priority queue. A request by object whose wanted version is in the
// cache folder ("avatars/<KIND>_<id>.xml") posts nothing; every answer refreshes the
// cache file of the object it names. After done() the requester reads the picture
// (empty for version 0: the built-in picture is the requester's business).
class KCmdGetAvatar : public KServerCommand
{
    Q_OBJECT
public:
    // Answer pictures above this many bytes count as no picture.
    static constexpr qsizetype MaxPictureBytes = 1024 * 1024;
    // A cache file above this size is not read.
    static constexpr qint64 MaxCacheFileBytes = 2 * MaxPictureBytes;
    // Back-off after a failed download of one version, doubling up to the last.
    static constexpr qint64 FirstRetryMs = 60000;
    static constexpr qint64 LastRetryMs = 3600000;

    KCmdGetAvatar();
    ~KCmdGetAvatar() override;

    // gender: the user's (EUserGender), -1 for an object that is no user.
    void getAvatar(KObject *object, qint32 gender = -1);
    void getAvatar(qint32 id, qint32 kind);
    // By user name; the command's name is always "GetAvatar".
    void startCommand(const QString &userName) override;

    // The picture may be read while a request runs (the previous one until it ends).
    QByteArray data() const;
    QByteArray format() const;
    qint32 gender() const { return mGender; }
    qint32 version() const { return mVersion; }
    qint32 id() const { return mId; }
    QString userName() const { return mUserName; }

    static QByteArray avatarFormat() { return avatarPictureFormat(); }
    // The cache folder: the application data folder's "avatars".
    static QString cacheFolder();

    // Whether an object that wants this version and gender should be asked for now:
    // not while a request runs or when the result already matches; after a failure
    // only once its back-off has passed; and not again for a pair the server answered
    // with another version twice in a row.
    bool shouldFetch(qint32 version, qint32 gender) const;
    // What the requester does with a finished request made by object.
    enum EOutcome {
        Done,    // the picture is the wanted one, or the request failed
        Restart, // the object changed meanwhile, or the server answered another version once
        GiveUp   // the server keeps answering another version: refresh the object instead
    };
    EOutcome outcome(qint32 version, qint32 gender);

protected:
    void run() override;

private:
    void prepare(qint32 id, const QString &kindName, qint32 version);
    bool readCache();
    void readAnswer();
    void setPicture(const QByteArray &format, const QByteArray &data);

    // Set in the GUI thread before the request is queued.
    QString mFolder;
    QString mKindName;
    // Results, written by the command's thread and read after done().
    qint32 mId = 0;
    qint32 mVersion = 0;
    qint32 mGender = -1;
    QString mUserName;
    mutable QMutex mPictureLock;
    QByteArray mFormat;
    QByteArray mData;

    // What the last request by object wanted, and how asking for it went: GUI thread only.
    qint32 mWantedVersion = -1;
    qint32 mWantedGender = -1;
    bool mByObject = false;
    int mMismatches = 0;
    qint64 mRetryDelayMs = 0;
    qint64 mRetryAtMs = 0;
};
