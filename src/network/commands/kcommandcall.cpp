/*
 * Posts one form to the command server and returns the answer body synchronously. call() resets
 * the per-call state, arms one timer, gets addresses from the shared cache, an injected resolver
 * or a host lookup, and then blocks in a local event loop. send() tries the addresses in order;
 * replyError() or an empty answer leads back to it, while a usable answer or the end of the list
 * reaches stop(), which ends the loop. The address cache, resolver and time-out are shared by
 * every instance in the process and read under one mutex.
 */
#include "network/commands/kcommandcall.h"
#include "core/kclock.h"

#include "core/klog.h"
#include "core/kmainservices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

namespace {

// Only the one running command thread uses the cache; the lock keeps test resets safe.
struct AddressCache
{
    QMutex mutex;
    QString host;
    QDateTime lastLookup;
    QList<QHostAddress> addresses;
    KCommandCall::Resolver resolver;
    int timeoutMs = KCommandCall::defaultTimeoutMs;
};

AddressCache &cache()
{
    static AddressCache instance;
    return instance;
}

QDateTime now()
{
    return KClock::nowUtc();
}

// Capitalises the first letter only, so "linux" becomes "Linux"; an empty name stays empty, as
// at(0) needs a character.
QString systemText()
{
    QString text = QSysInfo::kernelType();
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

KCommandCall::KCommandCall(QObject *parent)
    : QObject(parent)
{ }

KCommandCall::~KCommandCall()
{
    discardReply();
}

QUrl KCommandCall::serverUrl()
{
    const QString fallback = QStringLiteral("https://") + KMainServices::productDomain();
    return QUrl(QSettings().value(QStringLiteral("Network/CommandServer"), fallback).toString());
}

QString KCommandCall::userAgent()
{
    QString agent = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
    const KMainServices *app = KMainServices::instance();
    const QString branding = app ? app->branding() : QString();
    if (!branding.isEmpty())
        agent += u' ' + branding;
    return agent + QStringLiteral(" (") + systemText() + u')';
}

void KCommandCall::setTimeout(int ms)
{
    QMutexLocker lock(&cache().mutex);
    cache().timeoutMs = ms;
}

void KCommandCall::setResolver(Resolver resolver)
{
    QMutexLocker lock(&cache().mutex);
    cache().resolver = std::move(resolver);
}

void KCommandCall::clearAddressCache()
{
    QMutexLocker lock(&cache().mutex);
    cache().host.clear();
    cache().lastLookup = QDateTime();
    cache().addresses.clear();
}

QByteArray KCommandCall::call(const QString &name, const QByteArray &body, const QByteArray &referer)
{
    mName = name;
    mBody = body;
    mReferer = referer;
    mAnswer.clear();
    mAddressIndex = -1;
    mUrl = serverUrl();

    const QString scheme = mUrl.scheme();
    if (!mUrl.isValid() || mUrl.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCWarning(lcNetwork) << "command server address is not an http(s) URL";
        return QByteArray();
    }

    QEventLoop loop;
    // Set before any step that can call stop(), because send() may give up before the loop has
    // started.
    mLoop = &loop;

    QTimer timer;
    int timeoutMs = 0;
    {
        QMutexLocker lock(&cache().mutex);
        timeoutMs = cache().timeoutMs;
    }
    timer.setSingleShot(true);
    // One timer spans the lookup and all address attempts together, so trying more addresses does
    // not lengthen the call. On expiry mAnswer is still empty, and that is what call() returns.
    connect(&timer, &QTimer::timeout, this, [this, name]() {
        qCWarning(lcNetwork) << "command" << name << "got no answer in time";
        stop();
    });
    timer.start(timeoutMs);

    const QDateTime current = now();
    bool stale = true;
    {
        QMutexLocker lock(&cache().mutex);
        // With a lifetime of 14399 seconds, addresses looked up 14399 seconds ago are still used
        // and those from 14400 seconds ago are not. Another host name in the setting also forces a
        // new lookup.
        AddressCache &c = cache();
        // A clock set back behind the last lookup keeps the cache.
        stale = c.addresses.isEmpty() || c.host != mUrl.host() || c.lastLookup.secsTo(current) > cacheLifetimeSeconds;
        if (!stale)
            mAddresses = c.addresses;
    }
    if (stale) {
        Resolver resolver;
        {
            // Copied out so that the resolver runs without the lock held; the mutex is not
            // recursive, so a resolver calling clearAddressCache() would otherwise block forever.
            QMutexLocker lock(&cache().mutex);
            resolver = cache().resolver;
        }
        // An address literal needs no lookup: a lookup still running when an aborted
        // command's thread ends leaves Qt's result object behind.
        const QHostAddress literal(mUrl.host());
        if (resolver || !literal.isNull()) {
            QHostInfo info(0);
            const QList<QHostAddress> found = resolver ? resolver(mUrl.host()) : QList<QHostAddress>{literal};
            info.setAddresses(found);
            if (found.isEmpty())
                info.setError(QHostInfo::HostNotFound);
            // 0 marks a result that is on its way without a real host lookup: lookupDone() accepts
            // it because it is not -1, and the clean-up below has nothing to abort because it is
            // not positive.
            mLookupId = 0;
            // Queued so that the result arrives inside loop.exec(), as that of a real lookup does.
            QMetaObject::invokeMethod(
                this, [this, info]() { lookupDone(info); }, Qt::QueuedConnection);
        } else {
            mLookupId = QHostInfo::lookupHost(mUrl.host(), this, &KCommandCall::lookupDone);
        }
    } else {
        send();
    }

    // When send() has already run out of cached addresses, mLoop is null. Entering exec() then
    // would hang past the time-out, since the timer's stop() would find no loop to quit.
    if (mLoop)
        loop.exec();
    // The thread's quit() ends the loop without going through stop(), so the pointer to this local
    // loop is cleared here as well.
    mLoop = nullptr;
    discardReply();
    if (mLookupId > 0)
        QHostInfo::abortHostLookup(mLookupId);
    mLookupId = -1;
    return mAnswer;
}

void KCommandCall::stop()
{
    // Clearing the pointer makes a second stop() harmless and tells call() not to enter the loop.
    if (mLoop) {
        mLoop->quit();
        mLoop = nullptr;
    }
}

void KCommandCall::lookupDone(const QHostInfo &info)
{
    // -1 means that no lookup is awaited, so a late result cannot start a request after call() has
    // finished.
    if (mLookupId == -1)
        return;
    mLookupId = -1;
    // A failed lookup leaves the cache as it was. An empty list without an error passes this test,
    // and send() then stops at once.
    if (info.error() != QHostInfo::NoError && info.addresses().isEmpty()) {
        qCWarning(lcNetwork) << "command server lookup failed:" << info.errorString();
        stop();
        return;
    }
    {
        QMutexLocker lock(&cache().mutex);
        cache().host = mUrl.host();
        cache().lastLookup = KClock::nowUtc();
        cache().addresses = info.addresses();
    }
    mAddresses = info.addresses();
    send();
}

void KCommandCall::send()
{
    // The index starts at -1 and survives between calls, so each send() resumes after the address
    // tried last. With two addresses the attempts use 0 and 1, and the third call stops the loop.
    while (++mAddressIndex < mAddresses.size()) {
        const QHostAddress address = mAddresses.at(mAddressIndex);
        const bool secure = mUrl.scheme() == QLatin1String("https");
        // The password and the session id never cross a network in clear.
        if (!secure && !address.isLoopback()) {
            qCWarning(lcNetwork) << "plain http to a non-loopback address refused";
            continue;
        }
        const int port = mUrl.port(secure ? 443 : 80);
        QUrl url;
        url.setScheme(mUrl.scheme());
        url.setHost(address.toString());
        url.setPort(port);
        // A server path "/base//" and the command "Login" give "/base/commands/cmd_login.php".
        QString base = mUrl.path();
        while (base.endsWith(u'/'))
            base.chop(1);
        url.setPath(base + QStringLiteral("/commands/cmd_") + mName.toLower() + QStringLiteral(".php"));

        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, mBody.size());
        request.setRawHeader("User-Agent", userAgent().toLatin1());
        // The URL holds a numeric address, so the configured name has to travel in this header,
        // with the port always written out, as in "example.org:443".
        request.setRawHeader("Host", (mUrl.host(QUrl::FullyEncoded) + u':' + QString::number(port)).toLatin1());
        if (!mReferer.isEmpty())
            request.setRawHeader("Referer", mReferer);
        // An answer comes from the server asked, never from where it points to.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The certificate is checked against the configured name, since the URL only has the
        // address.
        if (secure)
            request.setPeerVerifyName(mUrl.host());
        // A default-constructed QNetworkProxy stands for the application-wide proxy; loopback
        // addresses bypass it.
        mManager.setProxy(address.isLoopback() ? QNetworkProxy(QNetworkProxy::NoProxy) : QNetworkProxy());

        QNetworkReply *reply = mManager.post(request, mBody);
        mReply = reply;
        connect(reply, &QNetworkReply::finished, this, &KCommandCall::replyFinished);
        connect(reply, &QNetworkReply::errorOccurred, this, &KCommandCall::replyError);
        // Stops an oversized transfer early instead of buffering it whole. abort() raises
        // errorOccurred, so replyError() moves on to the next address.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
            if (reply == mReply && received > maxAnswerBytes) {
                qCWarning(lcNetwork) << "command answer too large";
                reply->abort();
            }
        });
        return;
    }
    stop();
}

void KCommandCall::discardReply(bool abandon)
{
    if (!mReply)
        return;
    QNetworkReply *reply = mReply;
    // The pointer and the connections go before abort(), whose signals would otherwise re-enter
    // replyError() and start another request. deleteLater() is needed because this often runs
    // inside a signal of the reply itself.
    mReply = nullptr;
    reply->disconnect(this);
    if (abandon && reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void KCommandCall::replyError()
{
    if (sender() != mReply || !mReply)
        return;
    // errorOccurred comes before finished. Disconnecting here keeps replyFinished() from handling
    // the same failure and skipping an address.
    discardReply(false);
    send();
}

void KCommandCall::replyFinished()
{
    if (sender() != mReply || !mReply)
        return;
    // Read before the reply is discarded. An empty body, or one cleared for its size, counts as a
    // failed address and the next one is tried.
    mAnswer = mReply->readAll();
    discardReply(false);
    if (mAnswer.size() > maxAnswerBytes) {
        qCWarning(lcNetwork) << "command answer too large";
        mAnswer.clear();
    }
    if (mAnswer.isEmpty())
        send();
    else
        stop();
}
