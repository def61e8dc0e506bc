#pragma once
#include "srvcommands.h"
#include "srvstore.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QThreadPool>

class QTcpServer;
class QTcpSocket;
class QTimer;

// HTTP/1.1 front of the stand-in server: POST /commands/cmd_<name>.php with a form
// body, answered with the command's XML, GET of the stand-in website's pages and POST of
// its sign-up form. One request per connection; everything a client sends is bounded in
// size and time.
class SrvHttpServer : public QObject
{
    Q_OBJECT
public:
    SrvHttpServer(SrvStore &store, QObject *parent = nullptr);
    ~SrvHttpServer() override;

    // Plain HTTP, or HTTPS when a configuration with a certificate and key is given. Plain
    // HTTP never loads the TLS backend.
    bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls = nullptr);
    quint16 port() const;
    QString errorString() const;
    SrvCommands &commands() { return mCommands; }

    static constexpr int maxHeaderBytes = 16 * 1024;
    static constexpr int maxBodyBytes = 1024 * 1024;
    // Connections held at once; a newcomer beyond this pushes out the oldest one that
    // has not finished sending its request.
    static constexpr int maxConnections = 128;
    static constexpr int idleTimeoutMs = 30000;
    // Passwords stretched for one request before it is given up.
    static constexpr int maxDerivationsPerRequest = 4;
    // Passwords stretched at once, however few the cores.
    static constexpr int minDerivationThreads = 4;
    // A whole request must arrive within this, however it trickles; tests shorten it.
    int requestTimeoutMs = 10000;
    // Longest method and path written to the access log.
    static constexpr int maxLoggedMethod = 16;
    static constexpr int maxLoggedPath = 128;

    // The access log's form of a method or path: printable ASCII as it stands, every
    // other byte, quote and backslash escaped as \xHH, cut at the length given.
    static QString loggable(const QByteArray &text, int maxLength);

private:
    void onNewConnection();
    bool pushOutSlowest();
    void onReadyRead(QTcpSocket *socket);
    // How a command's answer goes back: its XML, or the website's sign-up page.
    enum class EAnswer {
        Xml,
        SignUpPage
    };

    void handle(QTcpSocket *socket, const SrvRequest &request);
    void handleSignUp(QTcpSocket *socket, const SrvRequest &request);
    void run(QTcpSocket *socket, const QString &command, const SrvParams &params, const QHostAddress &peer,
             const TSrvDerivedKeys &keys = {}, EAnswer form = EAnswer::Xml);
    void answer(QTcpSocket *socket, const QByteArray &xml, const SrvParams &params, EAnswer form);
    void reply(QTcpSocket *socket, int code, const QByteArray &body, const char *type = "text/xml; charset=UTF-8");

    // Reading state of one connection.
    struct Pending
    {
        QByteArray buffer;
        SrvRequest request;
        qsizetype bodyLength = -1; // known once the headers are read; -2 once answered
        quint64 serial = 0;        // order of arrival
        QTimer *timer = nullptr;   // the request's deadline, then the idle time-out
    };

    SrvStore &mStore;
    SrvCommands mCommands;
    QTcpServer *mServer = nullptr;
    QHash<QTcpSocket *, Pending> mPending;
    quint64 mSerial = 0;
    // Password checks, off the thread that reads requests.
    QThreadPool mDerivations;
};
