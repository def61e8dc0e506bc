// The reference for the stand-in server's start: a Qt program that listens on loopback,
// says where as the stand-in does, and serves nothing.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    QTextStream(stdout) << "listening http://127.0.0.1:" << server.serverPort() << Qt::endl;
    return app.exec();
}
