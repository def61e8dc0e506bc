#include "core/klinkopener.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ksession.h"
#include "core/ktranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

namespace {
int sSettleMs = KLinkOpener::SettleMs;
}

void KLinkOpener::setSettleTime(int ms)
{
    sSettleMs = ms < 0 ? SettleMs : ms;
}

KLinkOpener::KLinkOpener(QObject *parent)
    : QObject(parent)
{ }

KLinkOpener *KLinkOpener::instance()
{
    static QPointer<KLinkOpener> opener;
    if (!opener)
        opener = new KLinkOpener(QCoreApplication::instance());
    return opener;
}

QUrl KLinkOpener::target(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("website"))
        return QUrl(KTranslator::websiteUrl(link.host()));
    // A page from outside may hand out any link: only the web and mail leave the program.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return link;
    return QUrl();
}

QUrl KLinkOpener::handedOut(const QUrl &url)
{
    KSession *session = KMainServices::currentSession();
    const QString sid = session ? session->sessionId() : QString();
    const QString key = QStringLiteral("param_sid");
    // A session id too short to be one (a test's) would match any address.
    const bool secret = QUrlQuery(url).hasQueryItem(key) || (sid.size() >= 8 && url.toString().contains(sid));
    if (!secret)
        return url;
    // Every user of this computer reads a program's command line: the browser is handed a
    // plain local address, and the media server hands it on once the browser paired.
    const QUrl local = session ? session->browserAddress(url) : QUrl();
    if (!local.isEmpty())
        return local;
    // Without the media server the website is asked without the id, which it then lacks.
    QUrl plain = url;
    QUrlQuery query(url);
    query.removeAllQueryItems(key);
    plain.setQuery(query);
    return sid.size() >= 8 && plain.toString().contains(sid) ? QUrl() : plain;
}

bool KLinkOpener::open(const QUrl &link)
{
    const QUrl url = handedOut(target(link));
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcCore) << "link refused, scheme" << link.scheme().left(32);
        return false;
    }
    instance()->start(url, url.toString(), false);
    return true;
}

bool KLinkOpener::openLocal(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
    instance()->start(QUrl::fromLocalFile(absolute), QDir::toNativeSeparators(absolute), true);
    return true;
}

void KLinkOpener::start(const QUrl &url, const QString &shown, bool isLocal)
{
    emit opening(url);
    auto *process = new QProcess(this);
    // What the handler prints goes where the program's own output goes, as before.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto *settled = new QTimer(process);
    settled->setSingleShot(true);
    // The address is not logged: it may carry a one-use code.
    auto fail = [this, process, shown, isLocal](const char *why, int code) {
        qCWarning(lcCore) << "the desktop's handler" << why << code << (isLocal ? "for a local path" : "for a link");
        process->disconnect(this);
        emit openFailed(shown, isLocal);
    };
    connect(process, &QProcess::errorOccurred, this, [process, fail](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            fail("could not start, error", int(error));
            process->deleteLater();
        }
    });
    connect(process, &QProcess::finished, this, [process, fail](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            fail("crashed, exit code", exitCode);
        else if (exitCode != 0)
            fail("ended in failure, exit code", exitCode);
        process->deleteLater();
    });
    connect(settled, &QTimer::timeout, this, [this, process] {
        // Still running: a browser that stays open. It is no longer watched for failure.
        process->disconnect(this);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    });
    settled->start(sSettleMs);
    process->start(QStringLiteral("xdg-open"), {isLocal ? url.toLocalFile() : QString::fromUtf8(url.toEncoded())});
}
