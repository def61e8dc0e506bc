// The stand-in server's rate for a cheap command from 8 loopback clients, beside a
// minimal HTTP server on QTcpServer, and its latency while wrong passwords pour in.
#include "bench_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace BenchSupport;

namespace {

constexpr int kClients = 8;
constexpr int kBatch = 400;

// A valid session of alice's, for commands that want one.
QByteArray sessionId(quint16 port)
{
    static QByteArray sid;
    if (sid.isEmpty()) {
        const QByteArray answer = exchange(port,
                                           post("opennetwork",
                                                "p=secret1&auth=1&port=3728&privateip=&pathmere=YES&u=alice"
                                                "&ver=3.01.006&lg=&branding="));
        const QRegularExpression pattern(QStringLiteral("<sid>([0-9a-f]+)</sid>"));
        sid = pattern.match(QString::fromLatin1(answer)).captured(1).toLatin1();
    }
    return sid;
}

QByteArray cheapRequest(quint16 port)
{
    return post("getobjects", "ver=3.01.006&lg=&branding=&sid=" + sessionId(port));
}

// Reads a request to its body's end, answers a fixed small XML text and closes.
class MinimalServer : public QTcpServer
{
public:
    MinimalServer()
    {
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype at = buffer->indexOf("Content-Length: ");
                    const qsizetype length =
                        at < 0 ? 0 : buffer->mid(at + 16, buffer->indexOf('\r', at) - at - 16).toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    static const QByteArray body =
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><answer><status>OK</status></answer>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

void BM_ServerCheapCommand(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port || sessionId(port).isEmpty()) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QByteArray request = cheapRequest(port);
    for (auto _ : state)
        load(port, request, kClients, kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MinimalHttpServer(benchmark::State &state)
{
    QThread thread;
    MinimalServer *server = new MinimalServer;
    server->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [&] {
            server->listen(QHostAddress::LocalHost);
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    const QByteArray request = post("getobjects", "ver=3.01.006&lg=&branding=&sid=0123456789abcdef0123456789abcdef");
    for (auto _ : state)
        load(port, request, kClients, kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

// One client asks the cheap command again and again for two seconds; with a flood, a
// wrong-password sign-in arrives every 33 ms beside it.
void latency(benchmark::State &state, bool flood)
{
    const quint16 port = standInServer();
    if (!port || sessionId(port).isEmpty()) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QByteArray request = cheapRequest(port);
    const QByteArray wrong = post("opennetwork",
                                  "p=wrong-1&auth=1&port=3728&privateip=&pathmere=YES&u=bob"
                                  "&ver=3.01.006&lg=&branding=");
    QList<double> samples;
    for (auto _ : state) {
        QTimer flooder;
        flooder.setInterval(33);
        QObject::connect(&flooder, &QTimer::timeout, &flooder, [&] {
            auto *socket = new QTcpSocket;
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &wrong] { socket->write(wrong); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(10000, socket, &QObject::deleteLater);
            socket->connectToHost(QHostAddress::LocalHost, port);
        });
        if (flood)
            flooder.start();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 2000) {
            QElapsedTimer one;
            one.start();
            load(port, request, 1, 1);
            samples << one.nsecsElapsed() / 1e6;
        }
        flooder.stop();
        // The flood's last answers go before the next round.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    state.counters["median_ms"] = median(samples);
    state.counters["requests"] = double(samples.size());
}

void BM_ServerLatencyQuiet(benchmark::State &state)
{
    latency(state, false);
}

void BM_ServerLatencyUnderWrongPasswords(benchmark::State &state)
{
    latency(state, true);
}

} // namespace

BENCHMARK(BM_ServerCheapCommand)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MinimalHttpServer)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServerLatencyQuiet)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ServerLatencyUnderWrongPasswords)->UseRealTime()->Iterations(1);
