// KNetwork's navigation paths, root user sets, links from the command line and the
// password rule.
#include "network/knetwork.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kobject.h"
#include "core/kprompts.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace {

// The id of a path segment: the text before its first ":", 0 when not a number.
int segmentId(const QString &segment)
{
    const qsizetype colon = segment.indexOf(u':');
    return (colon < 0 ? segment : segment.left(colon)).toInt();
}

// "?" says a segment is not given; so does "?:?", which a user's own path holds, since
// only the id counts: read as 0 it would name the default group.
bool isGiven(const QString &segment)
{
    return segment.section(u':', 0, 0) != QLatin1String("?");
}

QString segmentOf(KObject *object)
{
    return object ? QString::number(object->id()) + u':' + object->title() : QStringLiteral("?");
}

QString bold(const QString &text)
{
    return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}

// The folder and file names of a link's path, or false when the path cannot name a
// file inside the user's shares: an empty name, "." or "..", or a name that holds a
// separator once decoded would let the link point anywhere.
bool linkPathNames(const QUrl &url, QStringList *names)
{
    const QString encoded = url.path(QUrl::FullyEncoded);
    QStringList parts = encoded.split(u'/');
    if (parts.value(0).isEmpty())
        parts.removeFirst();
    for (const QString &part : std::as_const(parts)) {
        const QString name = QUrl::fromPercentEncoding(part.toUtf8());
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
            || name.contains(u'\\'))
            return false;
        names->append(name);
    }
    return !names->isEmpty();
}

} // namespace

KObject *KNetwork::objectFromPath(const QString &path, QStringList *rest)
{
    const qsizetype mark = path.indexOf(QLatin1String("://"));
    if (mark < 0)
        return nullptr;
    const QStringList segments = path.mid(mark + 3).split(u'/', Qt::SkipEmptyParts);
    if (rest && segments.size() > 3)
        *rest = segments.mid(3);
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->users() || !network->groups())
        return nullptr;
    if (segments.size() >= 3 && isGiven(segments.at(2)))
        return network->users()->userById(segmentId(segments.at(2)));
    if (segments.size() >= 2 && isGiven(segments.at(1))) {
        const int id = segmentId(segments.at(1));
        if (id < 0)
            return network->rootObject(id);
        return network->groups()->groupById(id);
    }
    if (!segments.isEmpty() && isGiven(segments.at(0)))
        return network->rootObject(segmentId(segments.at(0)));
    return nullptr;
}

QString KNetwork::userPath(const QString &page, KUser *user, KObject *set)
{
    QString path = page + QLatin1String("://");
    if (!user)
        return path;
    if (user->isMe()) {
        path += QLatin1String("?:?/?:?/");
    } else {
        KNetwork *network = KMainServices::currentNetwork();
        KObject *all = network ? network->rootObject(-1) : nullptr;
        path += segmentOf(all) + u'/';
        if (set && set == all && !user->groups().isEmpty())
            set = user->groups().first();
        path += segmentOf(set) + u'/';
    }
    return path + QString::number(user->id()) + u':' + user->title();
}

void KNetwork::addRootObject(KObject *object)
{
    if (object)
        mRootObjects.append(object);
}

bool KNetwork::removeRootObject(KObject *object)
{
    for (qsizetype i = 0; i < mRootObjects.size(); ++i) {
        if (mRootObjects.at(i) == object) {
            mRootObjects.removeAt(i);
            return true;
        }
    }
    return false;
}

KObject *KNetwork::rootObject(int id) const
{
    for (const QPointer<KObject> &object : mRootObjects) {
        if (object && object->id() == id)
            return object;
    }
    return nullptr;
}

QString KNetwork::passwordError(const QString &password)
{
    // Letters, digits, marks and "_" (what a Unicode "\w" means here), ".", "*" and "-".
    static const QRegularExpression rule(QStringLiteral("\\A[\\p{L}\\p{M}\\p{N}_.*\\-]+\\z"));
    if (password.size() >= 6 && password.size() <= 16 && rule.match(password).hasMatch())
        return QString();
    return tr("The password must have between 6 and 16 characters. It can only contain letters, digits or the "
              "following characters: -.*_");
}

void KNetwork::inviteUserAtConnect(const QString &address)
{
    // The question runs its own event loop, in which further links arrive: they are not
    // asked inside it, nor piled up.
    if (mAskingLink) {
        mWaitingLink = address;
        return;
    }
    mAskingLink = true;
    QString link = address;
    for (;;) {
        askAboutLink(link);
        if (mWaitingLink.isNull())
            break;
        link = std::exchange(mWaitingLink, QString());
    }
    mAskingLink = false;
}

void KNetwork::askAboutLink(const QString &address)
{
    QString link = address;
    QString message;
    const qsizetype colons = link.count(u':');
    if (colons == 2) {
        const qsizetype last = link.lastIndexOf(u':');
        message = QUrl::fromPercentEncoding(link.mid(last + 1).toUtf8());
        const qsizetype slash = message.indexOf(u'/');
        if (slash >= 0)
            message.truncate(slash);
        link.truncate(last);
    } else if (colons != 1) {
        return;
    }

    const QUrl url(link);
    const QString user = url.host();
    if (user.isEmpty())
        return;
    QStringList names;
    const QString path = url.path(QUrl::FullyDecoded);
    const bool isFile = !path.isEmpty() && !path.endsWith(u'/');
    if (isFile && !linkPathNames(url, &names)) {
        qCWarning(lcNetwork) << "link refused: its path does not name a file";
        return;
    }

    // Without windows nobody can confirm a link: it is refused.
    KLinkPrompts &prompts = KMainServices::prompts();
    prompts.raiseWindows();

    QString question;
    if (!names.isEmpty())
        question = tr("Do you want to download %1 from %2 ?").arg(bold(names.last()), bold(user));
    else if (message.isEmpty())
        question = tr("Do you want to invite %1 ?").arg(bold(user));
    else
        question = tr("Do you want to invite %1 with this message:<br>%2 ?").arg(bold(user), bold(message));
    if (!prompts.askLink(tr("${FULLPRODUCTNAME}"), question))
        return;

    mPendingUser = user;
    mPendingMessage = message;
    if (!names.isEmpty())
        mPendingDownload = QStringLiteral("\\\\") + user + u'\\' + names.join(u'\\');
    if (isOpened())
        handlePendingLink();
    else
        prompts.signInForLink();
}

void KNetwork::handlePendingLink()
{
    // Without the user list (signed out) the link keeps waiting for the next sign-in.
    if (mPendingUser.isEmpty() || !mUsers)
        return;
    KLinkPrompts &prompts = KMainServices::prompts();
    const QString title = tr("${FULLPRODUCTNAME}");
    const auto inform = [&](const QString &text) { prompts.informLink(title, text); };
    const auto invite = [&] { prompts.inviteFromLink(mPendingUser, mPendingMessage); };
    KUser *user = mUsers->userByName(mPendingUser);
    if (!user) {
        invite();
    } else {
        switch (user->type()) {
        case UserMe:
            inform(mPendingDownload.isEmpty() ? tr("You cannot invite yourself")
                                              : tr("You cannot download a file from yourself"));
            mPendingUser.clear();
            mPendingMessage.clear();
            mPendingDownload.clear();
            return;
        case UserAccepted:
            if (mPendingDownload.isEmpty()) {
                inform(tr("%1 is already in your network").arg(mPendingUser));
                mPendingUser.clear();
                mPendingMessage.clear();
                return;
            }
            break;
        case UserInviteMe: prompts.acceptInvitationFromLink(user); break;
        case UserInvited:
        case UserBanned: invite(); break;
        default: break;
        }
    }
    mPendingUser.clear();
    mPendingMessage.clear();
    if (!mPendingDownload.isEmpty()) {
        const QString download = std::exchange(mPendingDownload, QString());
        prompts.downloadFromLink(download);
    }
}
