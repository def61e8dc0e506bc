#include "core/ui/ksingleapplication.h"

#include "core/klog.h"
#include "platform/kinstancelock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

// A message travels as a 32-bit big-endian byte count and its UTF-8 text; the running
// copy answers one byte once it holds the whole text.
namespace {
constexpr char ackByte = '\x01';
constexpr int headerBytes = 4;
constexpr int stalledClientMs = 5000;

// Ours alone: owned by this user, no access for anyone else.
bool isPrivateFolder(const QString &folder)
{
    struct stat info;
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
}

KSingleApplication::KSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString override = qEnvironmentVariable("TESSALOOM_INSTANCE_ID");
    const QString base = (override.isEmpty() ? id : override) + QLatin1Char('-') + QString::number(::getuid());
    // The runtime folder is the user's own (mode 0700), so no other user can reach the
    // socket or take the lock.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const bool privateFolder = isPrivateFolder(folder);
    mServerName = folder + QLatin1Char('/') + base + QStringLiteral(".socket");

    // The lock decides who runs. It goes with the process that holds it, so a copy that
    // crashed or was killed never blocks the next start.
    mLock = KInstanceLock::create(folder + QLatin1Char('/') + base + QStringLiteral(".lock"));
    switch (mLock->tryLock()) {
    case KInstanceLock::HeldElsewhere: mRunning = true; return;
    case KInstanceLock::Failed: qCWarning(lcCore) << "Cannot take the single-instance lock" << mLock->fileName(); break;
    case KInstanceLock::Taken: break;
    }

    mServer = new QLocalServer(this);
    // In the private runtime folder the socket is out of other users' reach already; the
    // access option would make it in a folder of its own and move it (five more calls).
    if (!privateFolder)
        mServer->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file still there was left by a crashed copy.
    QLocalServer::removeServer(mServerName);
    if (!mServer->listen(mServerName)) {
        qCWarning(lcCore) << "Cannot listen for other copies:" << mServer->errorString();
        return;
    }
    connect(mServer, &QLocalServer::newConnection, this, &KSingleApplication::onNewConnection);
    qCInfo(lcCore).noquote() << "Running copy listening on" << mServerName;
}

KSingleApplication::~KSingleApplication()
{
    if (mServer)
        mServer->close();
}

bool KSingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    if (!mRunning)
        return false;
    const QByteArray text = message.toUtf8();
    if (text.size() > maxMessageBytes)
        return false;

    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running copy may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(mServerName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
        if (deadline.hasExpired())
            return false;
    }

    char header[headerBytes];
    qToBigEndian<quint32>(quint32(text.size()), header);
    socket.write(header, headerBytes);
    socket.write(text);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    const bool delivered = socket.read(&answer, 1) == 1 && answer == ackByte;
    socket.disconnectFromServer();
    return delivered;
}

void KSingleApplication::onNewConnection()
{
    while (QLocalSocket *socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // A copy that connects and then says nothing must not hold a socket forever.
        QTimer::singleShot(stalledClientMs, socket, [socket] { socket->abort(); });
        readMessage(socket);
    }
}

void KSingleApplication::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < headerBytes)
        return;
    char header[headerBytes];
    socket->peek(header, headerBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > quint32(maxMessageBytes)) {
        qCWarning(lcCore) << "Refused an oversized message from another copy";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(headerBytes + length))
        return;
    socket->skip(headerBytes);
    const QString message = QString::fromUtf8(socket->read(length));
    socket->write(&ackByte, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(message);
}
