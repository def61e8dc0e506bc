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
    // Made and registered with the manager in one step, its name already taken.
    static KTrafficDownloadFileFromUpload *create(const QString &destination, const QString &temporaryPath,
                                                  KUserAccepted *sender, qint64 size, const QDateTime &date,
                                                  const QString &password, KNetworkTraffic *manager);
    ~KTrafficDownloadFileFromUpload() override;

    // The share path of my folder receiving the file.
    QString destination() const { return mDestination; }
    // The file's entry in my shared folder.
    QString sharePath() const;
    // Where a pushed file of this name lands: empty when the destination names no place
    // in my folders or the name could lead out of it.
    static QString localTarget(const QString &destination, const QString &temporaryPath);

    enum EClaim {
        // Both files made anew for this push.
        Claimed,
        // They are there as a push's own record of this very file (size and date), with
        // its data: the push resumes them.
        Resumable,
        // Something else has one of the names: nothing was touched.
        Taken
    };
    // Takes the data and state names of a push into target: each made anew, never over
    // anything that is there, a link included.
    static EClaim claimNames(const QString &target, qint64 size, const QDateTime &date);
    // A reception whose files an abort took away, offered again: its names made anew;
    // false when something took them meanwhile.
    bool reclaimNames();
    // Whether its size counts against its folder's quota: from the offer until an abort
    // takes its files away, and once complete until my folder's tree shows the file.
    bool holdsRoom() const;

    QVariant data(int role) const override;
    void streamState(QDataStream &stream) const override;

public slots:
    void verifyDestination() override;
    void sourceStateChanged(KTrafficItem *source, qint32 oldState) override;

protected:
    KTrafficDownloadFileFromUpload(const QString &destination, const QString &temporaryPath, KUserAccepted *sender,
                                   qint64 size, const QDateTime &date, const QString &password,
                                   KNetworkTraffic *manager);
    bool createsDataFile() const override { return false; }
    // Only a contact with full access replaces a file of mine.
    bool mayReplaceFinalName() const override;

private:
    void readState();
    // The ranges of a push's record at statePath when it is one of this size and date.
    static bool readShortRecord(const QString &statePath, qint64 size, const QDateTime &date,
                                QList<QPair<qint64, qint64>> *pairs);

    QString mDestination;
    QPointer<KSharedItem> mWatched;
};
