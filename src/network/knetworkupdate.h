#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>

class KNetwork;
class KObject;
class KServerCommand;

// Keeps the signed-in network's objects in step with the central server: parts that
// think an object is stale queue its (kind, id) here, and the queue is asked for with
// "GetObjects", a few pairs per request and one request at a time. Every few hours, and
// a few minutes after a failed request, every object is asked for. The answer goes to
// the network's router; each step is a line of "NetworkUpdate.log".
class KNetworkUpdate : public QObject
{
    Q_OBJECT
public:
    using TObjectRef = QPair<qint32, qint32>; // kind, id

    static constexpr int MaxPerRequest = 8;
    // A log above this size is emptied before it takes another line.
    static constexpr qint64 MaxLogSize = 1048576;
    // Offers come from peers and the admin line too: past this many waiting pairs one
    // request for every object stands in for the rest.
    static constexpr int MaxQueued = 1024;

    // What lines from outside (the admin channel, the relay's notices, a greeting that
    // names a stranger) may ask: this many single objects at once, then this many a
    // second; past that, one request for every object stands in for them, and such a
    // request goes at most once per outsideAllMs.
    static constexpr int OutsideBurst = 32;
    static constexpr int OutsidePerSecond = 4;

    struct TIntervals
    {
        int refreshMs = 28800000; // 8 h: every object again
        int retryMs = 300000;     // 5 min after a failed request
        int outsideAllMs = 60000; // every object at most this often when asked from outside
    };
    // Shared by every refresher; tests shorten them.
    static TIntervals &intervals();

    explicit KNetworkUpdate(KNetwork *network);
    ~KNetworkUpdate() override;

    void addObjectToUpdate(qint32 kind, qint32 id);
    void addObjectToUpdate(KObject *object);
    // The same, asked by a line from outside: within the budget above.
    void addObjectFromOutside(qint32 kind, qint32 id);
    void addAllFromOutside();
    void log(const QString &message);

    // Pairs waiting to be asked for, first in first out; (5, 0) stands for all objects.
    QList<TObjectRef> queue() const { return mQueue; }
    // The latest pairs taken into the queue (at most 64, oldest first), whether or not
    // their request has gone since: what was asked for, for diagnostics and tests.
    QList<TObjectRef> recentlyQueued() const { return mRecent; }
    bool isRequesting() const;
    int timerInterval() const { return mTimer.interval(); }
    bool isTimerActive() const { return mTimer.isActive(); }
    QString logFileName() const { return mLog.fileName(); }

public slots:
    void addAllToUpdate();
    void start();
    void onObjectUpdated();
    void updateTimeout();

private:
    void openLog();
    void closeLog();

    bool takeOutsideOffer();

    KNetwork *mNetwork;
    QTimer mTimer;
    double mOutsideBudget = OutsideBurst;
    QElapsedTimer mOutsideClock;
    QElapsedTimer mLastOutsideAll;
    QTimer mOutsideAllTimer;
    KServerCommand *mCommand = nullptr;
    QList<TObjectRef> mRecent;
    void remember(const TObjectRef &ref);
    QList<TObjectRef> mQueue;
    QFile mLog;
};
