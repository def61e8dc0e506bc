#pragma once
#include <QAtomicInt>
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

// Outcome of a request to the command server. Each value is named by the status text
// the server writes in its answer.
enum class EServerCommandError : qint32 {
    OK = 0,
    INITIALIZED = 1000,
    ABORTED = 1001,
    CANNOT_LISTEN = 1002,
    DOES_NOT_RESPOND = 1003,
    NEED_LATEST_VERSION = 1004,
    UNREACHABLE = 1005,
    PATHMERE_FREE_NOT_AVAILABLE = 1006,
    USER_NOT_FOUND = 1007,
    USER_SUSPENDED = 1008,
    WRONG_PASSWORD = 1009,
    SID_NOT_FOUND = 1010,
    EMAIL_NOT_VALIDATED = 1011,
    USER_HAS_NOT_EMAIL = 1012,
    TOO_MUCH_QUORLS = 1013,
    TOO_MUCH_USERS = 1014,
    TOO_MUCH_EMAILS = 1015,
    AVATAR_TOO_LARGE = 1016,
    NAME_ALREADY_EXISTS = 1017,
    INVALID_NAME = 1018,
    QUORL_NOT_FOUND = 1019,
};

// One request to the command server. The GUI thread names it and gives it form
// parameters; the command queue runs it on its own thread, which posts the form and
// reads the XML answer; done() comes back in the GUI thread.
class KServerCommand : public QThread
{
    Q_OBJECT
public:
    explicit KServerCommand(bool lowPriority = false);
    ~KServerCommand() override;

    virtual void reset();
    virtual void startCommand(const QString &name);

    void addParam(const QString &key, const QString &value);
    void addParam(const QString &key, int value);
    void addParam(const QString &key, bool value);
    // Keeps string literals off the bool overload.
    void addParam(const QString &key, const char *value) { addParam(key, QString::fromUtf8(value)); }
    void addParamList(const QString &key, const QStringList &values);
    void addParamMap(const QString &key, const QMap<QString, QString> &values);
    void addBinaryParam(const QString &key, const QByteArray &data);

    void abort(bool processEvents = true);

    EServerCommandError status() const;
    void setStatus(EServerCommandError status);
    bool isPending() const { return mPending; }
    bool isLowPriority() const { return mLowPriority; }
    QString name() const { return mName; }

    QDomElement answerElement(const QString &tag) const;
    QDomDocument answerDocument() const;
    QDomDocument takeAnswer();

    virtual void updateObjectFromXml(const QDomElement &element);

    static QString statusName(EServerCommandError code);

    // The form body as it goes on the wire.
    QByteArray formBody() const;
    // Status of an answer body: OK, a refusal of the server, or DOES_NOT_RESPOND.
    static EServerCommandError parseAnswer(const QByteArray &bytes, QDomDocument *document);

signals:
    void aboutToBeDone();
    void done();

public slots:
    EServerCommandError updateObjectsFromXml();
    void threadFinished();

    // Polled by a thread that waits before its request, and by work done on its behalf.
    bool isAbortRequested() const { return mAbortFlag->loadAcquire() != 0; }
    // The same flag, for work on another thread that may outlive the command: it can be
    // read after the command is gone (then it says what it said last).
    std::shared_ptr<const QAtomicInt> abortFlag() const { return mAbortFlag; }

protected:
    void run() override;
    void setReferer(const QString &referer);
    // Called in the aborting thread once the abort flag is set, before the wait for the
    // thread: a thread that waits on something of its own is woken here.
    virtual void abortRequested() { }

private:
    friend class KServerCommandList;
    // The queue starts the thread; a restarted command is pending again while it runs.
    void startThread();

    const bool mLowPriority;
    QString mName;
    QList<QPair<QString, QString>> mParams;
    QList<QPair<QString, QByteArray>> mDataParams;
    QByteArray mReferer;
    QDomDocument mAnswer;
    QAtomicInt mStatus;
    bool mPending = false;
    const std::shared_ptr<QAtomicInt> mAbortFlag = std::make_shared<QAtomicInt>(0);
};
