// References for start-up: a Qt Widgets hello world that ends once its window has painted,
// or (--sign-in PORT) a Qt Widgets process that posts one bare sign-in request to the
// stand-in server and ends with its answer.
#include "bench_shown.h"

#include <QApplication>
#include <QLabel>
#include <QTcpSocket>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--sign-in")) {
        const QByteArray body = "p=secret1&auth=1&port=3728&privateip=&pathmere=YES&u=alice&ver=3.01.006&lg=&branding=";
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(args.value(2).toUInt()));
        if (!socket.waitForConnected(10000))
            return 1;
        socket.write("POST /commands/cmd_opennetwork.php HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: alice\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray answer;
        while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
            answer += socket.readAll();
        return answer.contains("<status>OK</status>") ? 0 : 1;
    }
    QLabel label(QStringLiteral("Hello, world"));
    endOnceShown(&label);
    label.show();
    return app.exec();
}
