/*
 * Collects form parameters, has the queue run the request on a separate thread, and turns the XML
 * answer into a status and a document. startCommand() adds the common parameters and queues the
 * command; run() posts and parses; threadFinished() then emits the signals in the thread the
 * object lives in. mPending marks a command that still owes its done(), and mStatus decides
 * between an answer and an abort. Using a command again needs reset() first, because parameters
 * accumulate and run() only stores a result over INITIALIZED.
 */
#include "network/commands/kservercommand.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/commands/kcommandcall.h"
#include "network/knetwork.h"
#include "network/commands/kservercommandlist.h"

#include <QCoreApplication>
#include <QDomNodeList>
#include <QHash>

namespace {

using Code = EServerCommandError;

// Maps codes to texts and back. Each code has one text here; the server's extra spellings for a
// taken name are handled in parseAnswer().
struct StatusTable
{
    QHash<qint32, QString> names;
    QHash<QString, Code> codes;

    StatusTable()
    {
        const QList<QPair<Code, const char *>> entries = {
            {Code::OK, "OK"},
            {Code::INITIALIZED, "INITIALIZED"},
            {Code::ABORTED, "ABORTED"},
            {Code::CANNOT_LISTEN, "CANNOT_LISTEN"},
            {Code::DOES_NOT_RESPOND, "DOES_NOT_RESPOND"},
            {Code::NEED_LATEST_VERSION, "NEED_LATEST_VERSION"},
            {Code::UNREACHABLE, "UNREACHABLE"},
            {Code::PATHMERE_FREE_NOT_AVAILABLE, "PATHMERE_FREE_NOT_AVAILABLE"},
            {Code::USER_NOT_FOUND, "USER_NOT_FOUND"},
            {Code::USER_SUSPENDED, "USER_SUSPENDED"},
            {Code::WRONG_PASSWORD, "WRONG_PASSWORD"},
            {Code::SID_NOT_FOUND, "SID_NOT_FOUND"},
            {Code::EMAIL_NOT_VALIDATED, "EMAIL_NOT_VALIDATED"},
            {Code::USER_HAS_NOT_EMAIL, "USER_HAS_NOT_EMAIL"},
            {Code::TOO_MUCH_QUORLS, "TOO_MUCH_QUORLS"},
            {Code::TOO_MUCH_USERS, "TOO_MUCH_USERS"},
            {Code::TOO_MUCH_EMAILS, "TOO_MUCH_EMAILS"},
            {Code::AVATAR_TOO_LARGE, "AVATAR_TOO_LARGE"},
            {Code::NAME_ALREADY_EXISTS, "NAME_ALREADY_EXISTS"},
            {Code::INVALID_NAME, "INVALID_NAME"},
            {Code::QUORL_NOT_FOUND, "QUORL_NOT_FOUND"},
        };
        for (const auto &entry : entries) {
            const QString text = QString::fromLatin1(entry.second);
            names.insert(qint32(entry.first), text);
            codes.insert(text, entry.first);
        }
    }
};

// One table for the whole process, built once and read-only afterwards, so command
// threads may read it freely.
const StatusTable &statusTable()
{
    static const StatusTable table;
    return table;
}

KServerCommandList *commandList()
{
    if (KMainServices *app = KMainServices::instance(); app && app->commandList())
        return app->commandList();
    // Programs without the application object (tools, tests) use their own one list.
    return KServerCommandList::processList();
}

KNetwork *commandNetwork()
{
    return KMainServices::currentNetwork();
}

QByteArray pct(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

} // namespace

KServerCommand::KServerCommand(bool lowPriority)
    : QThread(nullptr)
    , mLowPriority(lowPriority)
{
    statusTable();
    mStatus.storeRelaxed(qint32(Code::INITIALIZED));
    // finished is emitted by the worker while this object lives in its creator's thread, so the
    // slot is queued there. abort() relies on this when it flushes posted events.
    connect(this, &QThread::finished, this, &KServerCommand::threadFinished);
    reset();
}

KServerCommand::~KServerCommand()
{
    // Virtual calls made from here no longer reach a subclass, so an override of abortRequested()
    // is not run by this abort.
    abort(false);
    // A thread that ended but is still finishing must not outlive its object.
    wait();
}

// INITIALIZED is the value run() must find to store its result. The name, the referer and the
// abort flag are kept; startCommand() clears the flag.
void KServerCommand::reset()
{
    mStatus.storeRelease(qint32(Code::INITIALIZED));
    mParams.clear();
    mDataParams.clear();
    mAnswer.clear();
}

void KServerCommand::addParam(const QString &key, const QString &value)
{
    mParams.append({key, value});
}

void KServerCommand::addParam(const QString &key, int value)
{
    mParams.append({key, QString::number(value)});
}

void KServerCommand::addParam(const QString &key, bool value)
{
    mParams.append({key, value ? QStringLiteral("YES") : QStringLiteral("NO")});
}

// The key "id" with two values gives "id[0]" and "id[1]"; an empty list adds nothing.
void KServerCommand::addParamList(const QString &key, const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i)
        mParams.append({key + u'[' + QString::number(i) + u']', values.at(i)});
}

void KServerCommand::addParamMap(const QString &key, const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        mParams.append({key + u'[' + it.key() + u']', it.value()});
}

void KServerCommand::addBinaryParam(const QString &key, const QByteArray &data)
{
    mDataParams.append({key, data});
}

void KServerCommand::setReferer(const QString &referer)
{
    mReferer = referer.toLower().toLatin1();
}

void KServerCommand::startCommand(const QString &name)
{
    mName = name;
    const KMainServices *app = KMainServices::instance();
    addParam(QStringLiteral("ver"), QCoreApplication::applicationVersion());
    addParam(QStringLiteral("lg"), app && app->translator() ? app->translator()->languageCode() : QString());
    addParam(QStringLiteral("branding"), app ? app->branding() : QString());
    KNetwork *net = commandNetwork();
    // A network that is closing still supplies the session id, so commands sent during the
    // sign-off carry it too.
    if (net && (net->state() == KNetwork::Opened || net->state() == KNetwork::Closing)) {
        if (const QString me = net->myName(); !me.isEmpty())
            setReferer(me);
        addParam(QStringLiteral("sid"), net->sessionId());
    }
    // Set before the command is queued: abort() ignores a command that is not pending, and add()
    // may start the thread at once. The flag may still be set from an earlier abort.
    mPending = true;
    mAbortFlag->storeRelease(0);
    if (KServerCommandList *list = commandList()) {
        list->add(this);
    } else {
        // Nothing could ever run it: end it now rather than leave its caller waiting.
        qCWarning(lcNetwork) << "no command queue for" << name;
        mStatus.storeRelease(qint32(Code::DOES_NOT_RESPOND));
        // Queued so that done() arrives after startCommand() has returned, as it does for a
        // command that ran.
        QMetaObject::invokeMethod(this, &KServerCommand::threadFinished, Qt::QueuedConnection);
    }
}

void KServerCommand::startThread()
{
    mPending = true;
    start(QThread::LowestPriority);
}

// Keys are encoded as well, so "id[0]" with the value "x&y" becomes "id%5B0%5D=x%26y". Base64 is
// encoded a second time because a bare plus sign would be read as a space in a form.
QByteArray KServerCommand::formBody() const
{
    QByteArrayList pieces;
    pieces.reserve(mParams.size() + mDataParams.size());
    for (const auto &param : mParams)
        pieces.append(pct(param.first) + '=' + pct(param.second));
    for (const auto &param : mDataParams)
        pieces.append(pct(param.first) + '=' + param.second.toBase64().toPercentEncoding());
    return pieces.join('&');
}

// The document is handed over as soon as the XML parses, even when the result is DOES_NOT_RESPOND.
// Empty input, a root other than "answer", a missing status and an unknown status text all give
// that code.
EServerCommandError KServerCommand::parseAnswer(const QByteArray &bytes, QDomDocument *document)
{
    QDomDocument doc;
    if (!doc.setContent(bytes, false))
        return Code::DOES_NOT_RESPOND;
    *document = doc;
    if (doc.documentElement().tagName() != QLatin1String("answer"))
        return Code::DOES_NOT_RESPOND;
    const QDomElement statusElement = doc.elementsByTagName(QStringLiteral("status")).item(0).toElement();
    if (statusElement.isNull())
        return Code::DOES_NOT_RESPOND;
    const QString text = statusElement.text();
    if (text == QLatin1String("USER_ALREADY_EXISTS") || text == QLatin1String("GROUP_ALREADY_EXISTS"))
        return Code::NAME_ALREADY_EXISTS;
    return statusTable().codes.value(text, Code::DOES_NOT_RESPOND);
}

void KServerCommand::run()
{
    QByteArray bytes;
    if (!isAbortRequested()) {
        // Created inside run() so that its network objects belong to the worker thread, where
        // call() runs their event loop. If the abort came first, the empty bytes parse to
        // DOES_NOT_RESPOND, which cannot replace ABORTED.
        KCommandCall call;
        bytes = call.call(mName, formBody(), mReferer);
    }
    QDomDocument doc;
    const Code code = parseAnswer(bytes, &doc);
    // An abort meanwhile has already set the status: its answer is not read.
    if (mStatus.testAndSetOrdered(qint32(Code::INITIALIZED), qint32(code)))
        mAnswer = doc;
}

void KServerCommand::threadFinished()
{
    if (!mPending)
        return;
    // Cleared before the signals, so done() is emitted once per run and a handler can start the
    // command again. The status is copied first because a handler may reset it.
    mPending = false;
    const Code code = status();
    emit aboutToBeDone();
    emit done();
    if (code == Code::SID_NOT_FOUND) {
        KNetwork *net = commandNetwork();
        if (net && net->isOpened())
            net->abort(Code::SID_NOT_FOUND, QString());
    }
}

void KServerCommand::abort(bool processEvents)
{
    if (!mPending)
        return;
    // Stored before the thread is told to stop, so that run() finds INITIALIZED gone and drops its
    // answer.
    mStatus.storeRelease(qint32(Code::ABORTED));
    // Either the command still waits in the queue, or its thread has ended and the queued finished
    // call is outstanding. That later call finds mPending false and does nothing.
    if (!isRunning()) {
        if (KServerCommandList *list = commandList())
            list->remove(this);
        threadFinished();
        return;
    }
    mAbortFlag->storeRelease(1);
    abortRequested();
    // Ends the transport's local event loop, and any loop the thread starts later.
    quit();
    // Waits in slices of 5 ms so that the caller's events can be handled in between, without user
    // input that could start new actions.
    while (!wait(5)) {
        if (processEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Delivers the queued finished call now, so that done() has been emitted before abort()
    // returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

EServerCommandError KServerCommand::status() const
{
    return Code(mStatus.loadAcquire());
}

void KServerCommand::setStatus(EServerCommandError status)
{
    mStatus.storeRelease(qint32(status));
}

QDomElement KServerCommand::answerElement(const QString &tag) const
{
    return mAnswer.documentElement().firstChildElement(tag);
}

QDomDocument KServerCommand::answerDocument() const
{
    // QDom copies share their nodes; the deep clone keeps a caller's edits out of mAnswer.
    return mAnswer.cloneNode(true).toDocument();
}

QDomDocument KServerCommand::takeAnswer()
{
    QDomDocument doc = mAnswer;
    mAnswer = QDomDocument();
    return doc;
}

EServerCommandError KServerCommand::updateObjectsFromXml()
{
    const Code code = status();
    if (code != Code::OK)
        return code;
    // The answer is used up here, so a second call returns OK again but updates nothing.
    const QDomDocument doc = takeAnswer();
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        updateObjectFromXml(e);
    return Code::OK;
}

void KServerCommand::updateObjectFromXml(const QDomElement &element)
{
    if (KNetwork *net = commandNetwork())
        net->updateObjectFromXml(element);
}

QString KServerCommand::statusName(EServerCommandError code)
{
    return statusTable().names.value(qint32(code));
}
