/*
 * Reads HTTP requests line by line from a KSocket, queues each finished head and sends the
 * answers. readBytes() feeds parseLine(), which fills mCurrent and the field maps; a blank line
 * moves mCurrent to mPending and emits readyHeader. Whoever answers calls nextRequest() afterwards
 * to drop the front head and have the next announced. Outgoing bytes gather in mOut, which flush()
 * hands over piece by piece until readyWrite tells that all are gone. refuse() stops the reading
 * when a line or a count grows too large.
 */
#include "network/listener/kcnxhttp.h"

#include "core/klog.h"
#include "network/wire/ksocket.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Header names and values go out on one line each: no line end may slip in.
QString oneLine(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

bool KCnxHttp::isLoopbackHost(const QString &host, quint16 port)
{
    QString name = host.trimmed().toLower();
    QString portText;
    const qsizetype colon = name.lastIndexOf(u':');
    // The last colon starts a port unless a bracket follows it: "localhost:8080" splits into name
    // and "8080", while in "[::1]" the colon belongs to the address.
    if (colon >= 0 && !name.mid(colon).contains(u']')) {
        portText = name.mid(colon + 1);
        name = name.left(colon);
    }
    if (name != QLatin1String("127.0.0.1") && name != QLatin1String("localhost") && name != QLatin1String("[::1]"))
        return false;
    // A Host without a port means the HTTP default, 80.
    if (portText.isEmpty())
        return port == 80;
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    return ok && value == port;
}

void THttpResponse::setValue(const QString &name, const QString &value)
{
    // Names match in any case, so no header appears twice. Setting "content-type" after
    // "Content-Type" changes the value but keeps the first spelling and its place.
    for (auto &pair : values) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    values.append({name, value});
}

QString THttpResponse::value(const QString &name) const
{
    for (const auto &pair : values) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QString();
}

QByteArray THttpResponse::toByteArray() const
{
    QString text = QStringLiteral("HTTP/1.1 ") + QString::number(statusCode) + u' ' + oneLine(reasonPhrase)
        + QStringLiteral("\r\n");
    for (const auto &pair : values)
        text += oneLine(pair.first) + QStringLiteral(": ") + oneLine(pair.second) + QStringLiteral("\r\n");
    // The blank line ends the head; without it the caller would take the body for more headers.
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}

KCnxHttp::KCnxHttp(KSocket *socket, QObject *parent)
    : KCnx(socket, parent)
{ }

KCnxHttp::~KCnxHttp() = default;

QMap<QString, QString> KCnxHttp::header() const
{
    QMap<QString, QString> fields = mFields;
    // The three reserved keys come only from the request line. They are removed first, so one that
    // is null is absent from the result.
    fields.remove(methodKey());
    fields.remove(versionKey());
    fields.remove(urlKey());
    if (!mMethod.isNull())
        fields.insert(methodKey(), mMethod);
    if (!mVersion.isNull())
        fields.insert(versionKey(), mVersion);
    if (!mUrl.isNull())
        fields.insert(urlKey(), mUrl);
    return fields;
}

bool KCnxHttp::isReserved(const QString &key)
{
    return key == methodKey() || key == versionKey() || key == urlKey();
}

// False means the caller was refused and parsing must stop. A value passed over, because its key
// is reserved or already taken, still gives true.
bool KCnxHttp::store(const QString &key, const QString &value, bool replace)
{
    // What the request line said cannot be overwritten by a header or query item.
    if (isReserved(key))
        return true;
    if (!replace && mFields.contains(key))
        return true;
    // Only a new key counts against the limit; replacing a value works even when the map is full.
    if (!mFields.contains(key) && mFields.size() >= MaxKeys) {
        refuse("too many keys");
        return false;
    }
    mFields.insert(key, value);
    return true;
}

void KCnxHttp::refuse(const char *why)
{
    qCInfo(lcNetwork) << "HTTP caller dropped:" << why;
    // Queued, because refuse() is called from deep inside the parsing, which must return before
    // the connection is torn down. mRefused keeps readBytes() from taking further lines until
    // then.
    QMetaObject::invokeMethod(this, &KCnx::abort, Qt::QueuedConnection);
    mHasCurrent = false;
    mRefused = true;
}

void KCnxHttp::readBytes()
{
    // Both are tested again for each line, since a slot on readyHeader may close the connection in
    // between.
    while (!mRefused && isConnected()) {
        if (!mSocket->canReadLine()) {
            // A line that never ends would fill the read buffer and stall the caller.
            if (mSocket->bytesAvailable() >= MaxLineLength)
                refuse("line too long");
            return;
        }
        const QByteArray raw = mSocket->readLine();
        // The extra byte allows for the line feed that readLine() leaves on the line.
        if (raw.size() > MaxLineLength + 1) {
            refuse("line too long");
            return;
        }
        parseLine(QString::fromUtf8(raw).trimmed());
    }
}

void KCnxHttp::parseLine(const QString &line)
{
    // Outside a head each line is tried as a request line, so stray blank lines between requests
    // are simply ignored.
    if (mHasCurrent)
        parseHeaderLine(line);
    else
        parseRequestLine(line);
}

void KCnxHttp::parseHeaderLine(const QString &line)
{
    if (line.isEmpty()) {
        if (mPending.size() >= MaxPending) {
            refuse("too many requests waiting");
            return;
        }
        // Queued and reset before the signal, so that a slot finds the finished head in mPending
        // and the parser ready for the next request.
        mPending.append(mCurrent);
        mHasCurrent = false;
        mHeaderLines = 0;
        emit readyHeader();
        return;
    }
    if (++mHeaderLines > MaxHeaderLines) {
        refuse("too many header lines");
        return;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return;
    const QString name = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (name.compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0) {
        const QStringList parts = value.split(u';');
        for (const QString &part : parts) {
            const qsizetype eq = part.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString cookieName = part.left(eq).trimmed();
            const QString cookieValue = part.mid(eq + 1).trimmed();
            if (cookieName.isEmpty() || cookieValue.isEmpty())
                continue;
            // Without replacing: a cookie does not override a header or query item of the same
            // name, and the first of two equal cookies stays.
            if (!store(cookieName, cookieValue, false))
                return;
            if (!mCookies.contains(cookieName) && mCookies.size() < MaxKeys)
                mCookies.insert(cookieName, cookieValue);
        }
        return;
    }
    if (!name.isEmpty() && !value.isEmpty()) {
        store(name, value, true);
        const QString key = name.toLower();
        // Here names are in lower case and the first value stays, whereas mFields keeps the
        // spelling and takes the last.
        if (!mLineFields.contains(key) && mLineFields.size() < MaxKeys)
            mLineFields.insert(key, value);
    }
}

void KCnxHttp::parseRequestLine(const QString &line)
{
    // value() gives an empty text for a missing word, so a short line fails the checks below
    // instead of reading past the end.
    const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString method = words.value(0);
    const QString target = words.value(1);
    const QString version = words.value(2);
    // Another version still makes a head, so that the caller is told (505) rather than
    // left waiting; what is not a version at all is no request line.
    static const QRegularExpression versionForm(QStringLiteral("^HTTP/(\\d)\\.(\\d)$"));
    const QRegularExpressionMatch versionMatch = versionForm.match(version);
    if (method.isEmpty() || !versionMatch.hasMatch())
        return;
    mMethod = method;
    mVersion = version;
    // Parsed leniently: a player's request with a stray unencoded character is answered.
    const QUrl url(target, QUrl::TolerantMode);
    if (target.isEmpty() || !url.isValid())
        return;
    // "GET /a?x=1 HTTP/1.1" gives the method GET, the path "/a" and the version numbers 1 and 1;
    // x=1 goes to the fields below.
    mCurrent = THttpRequest{method, url.path(), versionMatch.captured(1).toInt(), versionMatch.captured(2).toInt()};
    mHasCurrent = true;
    mHeaderLines = 0;
    mUrl = url.path();
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (!store(item.first, item.second, true))
            return;
    }
}

bool KCnxHttp::hasLoopbackHost(quint16 port) const
{
    // A web page can make a browser call 127.0.0.1 under its own host name; the Host it
    // sends then names that page, not us.
    bool hostSeen = false;
    bool hostGood = true;
    // Keys keep their case, so "Host" and "host" can both be present. Each one must name the
    // loopback; a single other name makes the answer false.
    for (auto it = mFields.cbegin(); it != mFields.cend(); ++it) {
        if (it.key().compare(QLatin1String("host"), Qt::CaseInsensitive) != 0)
            continue;
        hostSeen = true;
        hostGood = hostGood && isLoopbackHost(it.value(), port);
    }
    return hostSeen && hostGood;
}

void KCnxHttp::sendResponse(const THttpResponse &header, const QByteArray &body)
{
    if (!isConnected())
        return;
    // Appended behind what still waits, so answers leave in the order they were given.
    mOut += header.toByteArray() + body;
    flush();
}

void KCnxHttp::sendResponse(const THttpResponse &header, const QString &body)
{
    sendResponse(header, body.toUtf8());
}

void KCnxHttp::sendData(const QByteArray &data)
{
    if (!isConnected())
        return;
    mOut += data;
    flush();
}

bool KCnxHttp::isOutputEmpty() const
{
    // Both places count: bytes may have left mOut and still wait in the socket.
    return mOut.isEmpty() && mSocket->bytesToWrite() == 0;
}

void KCnxHttp::flush()
{
    // One piece in the socket at a time: a relay channel takes the next one when the
    // last is confirmed, and may take less than it is given.
    if (mOut.isEmpty() || mSocket->bytesToWrite() > 0)
        return;
    const qint64 taken = mSocket->write(mOut.constData(), mOut.size());
    if (taken < 0) {
        // After a failed write the rest is dropped, as it could not follow on from what was sent.
        mOut.clear();
        return;
    }
    // Whatever the socket did not take stays at the front for the next flush().
    mOut.remove(0, taken);
}

void KCnxHttp::writeBytes()
{
    flush();
    // Announced only when nothing is left, so a sender that waits for readyWrite before adding
    // more keeps mOut small.
    if (isOutputEmpty())
        scheduleReadyWrite();
}

void KCnxHttp::scheduleReadyWrite()
{
    // Several calls before the event loop runs give one signal.
    if (mReadyWriteScheduled)
        return;
    mReadyWriteScheduled = true;
    QMetaObject::invokeMethod(this, &KCnxHttp::emit_readyWrite, Qt::QueuedConnection);
}

void KCnxHttp::emit_readyWrite()
{
    // Cleared before the signal, so that a slot which sends more data can have the next one
    // scheduled.
    mReadyWriteScheduled = false;
    emit readyWrite();
}

void KCnxHttp::nextRequest()
{
    // The front head is the one just answered; it stays in the queue until this call.
    if (!mPending.isEmpty())
        mPending.removeFirst();
    // A pipelined request that came in meanwhile is announced again, so that it is
    // answered in its turn.
    if (!mPending.isEmpty())
        QMetaObject::invokeMethod(this, &KCnxHttp::readyHeader, Qt::QueuedConnection);
}

QString KCnxHttp::peerAddress() const
{
    // Without a socket the address is empty.
    return mSocket ? mSocket->peerAddress() : QString();
}
