#pragma once
#include "srvcommands.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>

class QTcpServer;
class QTcpSocket;
class SrvStore;

// HTTP/1.1 front of the stand-in server: POST /commands/cmd_<name>.php with a form
// body, answered with the command's XML. One request per connection; everything a
// client sends is bounded in size and time.
class SrvHttpServer : public QObject
{
    Q_OBJECT
public:
    SrvHttpServer(SrvStore &store, QObject *parent = nullptr);
    ~SrvHttpServer() override;

    // Plain HTTP, or HTTPS when the configuration holds a certificate and key.
    bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration &tls = QSslConfiguration());
    quint16 port() const;
    QString errorString() const;
    SrvCommands &commands() { return mCommands; }

    static constexpr int maxHeaderBytes = 16 * 1024;
    static constexpr int maxBodyBytes = 1024 * 1024;
    static constexpr int maxConnections = 128;
    static constexpr int idleTimeoutMs = 30000;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const SrvRequest &request);
    void reply(QTcpSocket *socket, int code, const QByteArray &body);

    // Reading state of one connection.
    struct Pending
    {
        QByteArray buffer;
        SrvRequest request;
        qsizetype bodyLength = -1; // known once the headers are read; -2 once answered
    };

    SrvStore &mStore;
    SrvCommands mCommands;
    QTcpServer *mServer = nullptr;
    QHash<QTcpSocket *, Pending> mPending;
};
