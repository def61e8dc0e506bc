#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QEventLoop;
class QNetworkReply;
class QTimer;

// Carries one server command: looks the command server up (the resolved addresses are
// kept process-wide for a while), posts the form body to the first address, moves on to
// the next when one fails, and blocks its thread in a local event loop until it has the
// answer or no address is left. Runs only in a command's own thread.
class KCommandCall : public QObject
{
    Q_OBJECT
public:
    explicit KCommandCall(QObject *parent = nullptr);
    ~KCommandCall() override;

    // The answer body; empty when no address answered.
    QByteArray call(const QString &name, const QByteArray &body, const QByteArray &referer);

    // The command server, from the setting "Network/CommandServer".
    static QUrl serverUrl();
    static QString userAgent();

    // A cache older than this is looked up again.
    static constexpr qint64 cacheLifetimeSeconds = 14399;
    // A call without an answer ends after this long.
    static constexpr int defaultTimeoutMs = 60000;
    // Answers above this size are refused.
    static constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

    // Seams for tests: the time-out, and a resolver that stands in for the host lookup.
    // The cache reads the program's clock (KClock).
    using Resolver = std::function<QList<QHostAddress>(const QString &host)>;
    static void setTimeout(int ms);
    static void setResolver(Resolver resolver);
    static void clearAddressCache();

private slots:
    void lookupDone(const QHostInfo &info);
    void replyFinished();
    void replyError();

private:
    void send();
    // Forgets the outstanding reply; an abandoned one is also stopped.
    void discardReply(bool abandon = true);
    void stop();

    QString mName;
    QByteArray mBody;
    QByteArray mReferer;
    QByteArray mAnswer;
    int mLookupId = -1;
    int mAddressIndex = -1;
    QNetworkAccessManager mManager;
    QNetworkReply *mReply = nullptr;
    QEventLoop *mLoop = nullptr;
    QUrl mUrl;
    QList<QHostAddress> mAddresses;
};
