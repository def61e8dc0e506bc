#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A loopback HTTP/1.1 server whose answers a test scripts: it records every request
// (request line, headers, body) and answers each with what the script says, or holds
// the connection open without answering.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QHostAddress localAddress;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        bool hold = false; // never answer
        QByteArray contentType = "text/xml";
    };
    using Script = std::function<Reply(const Request &)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return mServer.serverPort(); }
    QString url() const;

    void setScript(Script script) { mScript = std::move(script); }
    // Answers every request with status 200 and this body.
    void answerWith(const QByteArray &body);

    const QList<Request> &requests() const { return mRequests; }

    static QByteArray statusAnswer(const QByteArray &status, const QByteArray &more = QByteArray());

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer mServer;
    Script mScript;
    QList<Request> mRequests;
};
