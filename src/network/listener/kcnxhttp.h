#pragma once
#include "network/wire/kcnx.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// One request head: the method, the path of the target (without query) and the version.
struct THttpRequest
{
    QString method;
    QString path;
    int majorVersion = 1;
    int minorVersion = 1;
};

// A response head: status line and header lines, written as text.
struct THttpResponse
{
    int statusCode = 200;
    QString reasonPhrase = QStringLiteral("OK");
    QList<QPair<QString, QString>> values;

    THttpResponse() = default;
    THttpResponse(int code, const QString &reason)
        : statusCode(code)
        , reasonPhrase(reason)
    { }
    void setValue(const QString &name, const QString &value);
    QString value(const QString &name) const;
    QByteArray toByteArray() const;
};

// The server side of one HTTP/1.1 connection of the local media server: it reads
// request lines and header lines, gathers what they say into one key map, announces
// each complete request head and writes the responses. Who may be served, request
// bodies and paths are the media server's business.
class KCnxHttp : public KCnx
{
    Q_OBJECT
public:
    // What one caller can make us hold.
    static constexpr int MaxLineLength = 8192;
    static constexpr int MaxHeaderLines = 100;
    static constexpr int MaxPending = 16;
    static constexpr int MaxKeys = 1024;

    // The fixed keys of the map, literally as written (never expanded).
    static QString methodKey() { return QStringLiteral("${FULLPRODUCTNAME}_method"); }
    static QString versionKey() { return QStringLiteral("${FULLPRODUCTNAME}_version"); }
    static QString urlKey() { return QStringLiteral("${FULLPRODUCTNAME}_url"); }

    explicit KCnxHttp(KSocket *socket, QObject *parent = nullptr);
    ~KCnxHttp() override;

    // The key map; the three fixed keys always hold what the request lines said.
    QMap<QString, QString> header() const;
    // Complete request heads not answered yet, oldest first.
    const QList<THttpRequest> &pending() const { return mPending; }
    // The oldest of them, the one being answered; null when none waits.
    const THttpRequest *currentHeader() const { return mPending.isEmpty() ? nullptr : &mPending.first(); }
    QString method() const { return mMethod; }
    QString version() const { return mVersion; }
    QString url() const { return mUrl; }

    // The cookies of the requests alone, by name (the key map mixes them with query
    // items and header lines); the first of a name counts.
    QMap<QString, QString> cookies() const { return mCookies; }
    // A header line of the requests alone, by its name in any case (never a query item);
    // the first of a name counts.
    QString headerLine(const QString &name) const { return mLineFields.value(name.toLower()); }
    // Every Host line of the requests names loopback ("127.0.0.1", "localhost" or
    // "[::1]") and this port (which may be left out only when it is 80), and one was sent.
    bool hasLoopbackHost(quint16 port) const;
    static bool isLoopbackHost(const QString &host, quint16 port);

    void sendResponse(const THttpResponse &header, const QByteArray &body);
    void sendResponse(const THttpResponse &header, const QString &body);
    void sendData(const QByteArray &data);
    bool isOutputEmpty() const;
    void nextRequest();
    QString peerAddress() const;

signals:
    void readyHeader();
    void readyWrite();

public slots:
    void emit_readyWrite();

protected:
    void readBytes() override;
    void writeBytes() override;

private:
    void parseLine(const QString &line);
    void parseRequestLine(const QString &line);
    void parseHeaderLine(const QString &line);
    bool store(const QString &key, const QString &value, bool replace);
    static bool isReserved(const QString &key);
    void flush();
    void scheduleReadyWrite();
    void refuse(const char *why);

    QList<THttpRequest> mPending;
    THttpRequest mCurrent;
    bool mHasCurrent = false;
    int mHeaderLines = 0;
    QMap<QString, QString> mFields;
    QMap<QString, QString> mCookies;
    QMap<QString, QString> mLineFields; // by lower-case name
    QString mMethod;
    QString mVersion;
    QString mUrl;
    QByteArray mOut;
    bool mReadyWriteScheduled = false;
    bool mRefused = false;
};
