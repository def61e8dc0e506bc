#pragma once
#include <QObject>

class QTcpSocket;
class QTimer;
class KAdminServer;

// One admin connection: reads lines and answers each with a bare "OK" or "ERROR".
class KAdminServerClient : public QObject
{
    Q_OBJECT
public:
    KAdminServerClient(KAdminServer *server, QTcpSocket *socket);
    ~KAdminServerClient() override;

    // Longest line taken; a longer one ends the connection.
    static constexpr int maxLineLength = 1024;

private slots:
    void on_mSocket_readyRead();

private:
    void end();

    KAdminServer *mServer = nullptr;
    QTcpSocket *mSocket = nullptr;
    QTimer *mIdle = nullptr;
    bool mEnded = false;
};
