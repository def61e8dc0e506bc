/*
 * Holds the record of one user: names, dates, version, community colours, avatar and groups.
 * updateFromXml() reads a server element into the setters, which emit signals only for real
 * changes, and then brings the group memberships in line with it. The avatar is downloaded on
 * demand by avatarData(), and avatarPixmap() keeps scaled thumbnails in a cache shared by the
 * users and keyed by id. getAvatarDone() drops the old thumbnail before it announces new data.
 */
#include "users/kuser.h"

#include "network/commands/kcmdgetavatar.h"
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"
#include "core/picturefit.h"
#include "core/usericons.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDomElement>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>

static void registerUserMetaType()
{
    qRegisterMetaType<KUser *>("KUserStar");
}
// Runs when the QCoreApplication is constructed, so the type can be looked up by the registered
// name from then on.
Q_COREAPP_STARTUP_FUNCTION(registerUserMetaType)

namespace {

// Null before the first user is made and again after releaseUserTables(), so code that may run
// late tests it first.
QCache<int, QPixmap> *sAvatarCache = nullptr;

void releaseUserTables()
{
    delete sAvatarCache;
    sAvatarCache = nullptr;
    releaseUserIcons();
}

QCache<int, QPixmap> *avatarCache()
{
    // Each thumbnail is inserted at cost 1, so the limit of 256 is a number of pictures; beyond it
    // the least recently used go.
    if (!sAvatarCache)
        sAvatarCache = new QCache<int, QPixmap>(256);
    return sAvatarCache;
}

// A version part that does not parse counts 0.
quint32 versionPart(const QString &text, int base)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, base);
    return ok ? value : 0;
}

} // namespace

KUser::KUser(KNetwork *network, EUserType type, int id)
    : KObject(USER, id, nullptr)
    , mNetwork(network)
    , mType(type)
{
    static bool tablesMade = false;
    if (!tablesMade) {
        tablesMade = true;
        avatarCache();
        // Pixmaps must not outlive the GUI application, so the cache is freed by a routine that
        // runs as the application object is destroyed. The flag registers it just once.
        qAddPostRoutine(releaseUserTables);
    }
}

KUser::~KUser()
{
    mType = UserNone;
    if (mAvatarDownload) {
        // An aborted download still says done(): nobody is left to hear it.
        mAvatarDownload->disconnect(this);
        mAvatarDownload.reset();
    }
    // The cache goes by id, so a later user with the same id would otherwise be given this
    // picture.
    if (sAvatarCache)
        sAvatarCache->remove(id());
}

EUserType KUser::typeFromTag(const QString &tag)
{
    return userTypeFromTag(tag);
}

// Writes only the user's side of a membership. To put a user into a group call KGroup::addUser(),
// as joinGroup() does.
void KUser::addGroup(KGroup *group)
{
    mGroups.append(group);
}

void KUser::removeGroup(KGroup *group)
{
    mGroups.removeOne(group);
}

void KUser::setSurname(const QString &surname)
{
    if (surname == mSurname)
        return;
    mSurname = surname;
    emit surnameChanged(surname);
    emit modified();
}

void KUser::setComments(const QString &comments)
{
    if (comments == mComments)
        return;
    mComments = comments;
    emit commentsChanged(comments);
    emit modified();
}

void KUser::setGender(EUserGender gender)
{
    if (gender == mGender)
        return;
    mGender = gender;
    emit modified();
    emit genderChanged(gender);
    if (avatarVersion() == 0)
        emit avatarDataChanged(); // the built-in picture follows the gender
}

void KUser::setCreationDate(const QDate &date)
{
    if (date == mCreationDate)
        return;
    mCreationDate = date;
    emit modified();
}

void KUser::setLastConnection(const QDate &date)
{
    if (date == mLastConnection)
        return;
    mLastConnection = date;
    emit modified();
}

void KUser::setVersionNumber(int version)
{
    if (version == mVersion)
        return;
    mVersion = version;
    emit modified();
}

void KUser::setVersion(const QString &text)
{
    setVersionNumber(versionFromText(text));
}

// Two parts are read as hexadecimal: "5.3a" gives 5 * 256 + 58 = 1338. Three are read as decimal:
// "7.1.12" gives 458752 + 256 + 12 = 459020. Another number of parts gives 0.
int KUser::versionFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Unsigned arithmetic: an oversized part from the server wraps instead of overflowing.
    quint32 number = 0;
    if (parts.size() == 2)
        number = versionPart(parts[0], 16) * 256u + versionPart(parts[1], 16);
    else if (parts.size() == 3)
        number = (versionPart(parts[0], 10) << 16) + versionPart(parts[1], 10) * 256u + versionPart(parts[2], 10);
    return static_cast<int>(number);
}

// Values below 0x10000 take the two-part form, so 1338 becomes "5.3a"; larger ones take three
// padded parts, so 459020 becomes "7.01.012". A negative value also takes three parts, and the
// unsigned copy keeps its shifts well defined.
QString KUser::versionToText(int version)
{
    const quint32 v = static_cast<quint32>(version);
    if (version >= 0 && version < 0x10000)
        return QStringLiteral("%1.%2").arg((v >> 8) & 0xFF).arg(v & 0xFF, 2, 16, QLatin1Char('0'));
    return QStringLiteral("%1.%2.%3")
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg(v & 0xFF, 3, 10, QLatin1Char('0'));
}

QString KUser::versionText() const
{
    return versionToText(mVersion);
}

void KUser::setCommunity(const QString &name, const QColor &text, const QColor &enabled, const QColor &disabled)
{
    // The four values are compared and stored together, so listeners get one signal and do not see
    // a mix of old and new colours.
    if (name == mCommunityName && text == mCommunityText && enabled == mCommunityEnabled
        && disabled == mCommunityDisabled)
        return;
    mCommunityName = name;
    mCommunityText = text;
    mCommunityEnabled = enabled;
    mCommunityDisabled = disabled;
    emit modified();
    emit communityChanged();
}

// An empty result means the text is acceptable. Empty text passes at once, as a surname is
// optional. The search ignores case and looks at both names and surnames; it is skipped without a
// user or a user list.
QString KUser::checkSurname(const QString &text, KUser *user)
{
    if (text.isEmpty())
        return QString();
    const QString used = QCoreApplication::translate("KUser", "This surname is already used for another user");
    if (user && user->network() && user->network()->users()) {
        const QList<KUser *> all = user->network()->users()->users();
        for (KUser *other : all) {
            if (other->name().compare(text, Qt::CaseInsensitive) == 0
                || other->surname().compare(text, Qt::CaseInsensitive) == 0) {
                if (other != user)
                    return used;
                break;
            }
        }
    }
    static const QString forbidden = QStringLiteral("#/&\\");
    bool bad = text.size() > 32;
    for (const QChar c : forbidden)
        bad = bad || text.contains(c);
    if (bad)
        return QCoreApplication::translate("KUser", "Surname can't exceed 32 characters.") + QLatin1Char('\n')
            + QCoreApplication::translate("KUser", "Following characters are forbidden: %1").arg(forbidden);
    if (text.trimmed() != text)
        return used;
    return QString();
}

QIcon KUser::userIcon(int relation, int state, EUserGender gender)
{
    // The leading :: selects the free function; without it the name would resolve to this static
    // member.
    return ::userIcon(relation, state, gender == GenderFemale);
}

QByteArray KUser::defaultAvatar(EUserGender gender)
{
    return defaultUserAvatar(gender);
}

QString KUser::defaultAvatarFile(EUserGender gender)
{
    return defaultUserAvatarFile(gender);
}

// Empty until avatarData() has made the download object.
QString KUser::avatarFormat() const
{
    return mAvatarDownload ? QString::fromLatin1(mAvatarDownload->format()) : QString();
}

// Calling this can start a download. Unlike the community version it may return empty data while
// nothing has been loaded, and avatarPixmap() fills that gap.
QByteArray KUser::avatarData(bool *pending)
{
    if (pending)
        *pending = false;
    if (avatarVersion() == 0)
        return defaultAvatar(gender());
    if (!mAvatarDownload) {
        mAvatarDownload = std::make_unique<KCmdGetAvatar>();
        connect(mAvatarDownload.get(), &KServerCommand::done, this, &KUser::getAvatarDone);
    }
    KCmdGetAvatar *download = mAvatarDownload.get();
    if (download->isPending()) {
        if (pending)
            *pending = true;
    } else if (download->version() != avatarVersion() || download->gender() != gender()) {
        // Failed downloads wait out their back-off: a view that repaints does not ask again.
        if (download->shouldFetch(avatarVersion(), gender())) {
            if (pending)
                *pending = true;
            download->getAvatar(this, gender());
        }
    }
    return download->data();
}

void KUser::getAvatarDone()
{
    KCmdGetAvatar *download = mAvatarDownload.get();
    if (!download)
        return;
    switch (download->outcome(avatarVersion(), gender())) {
    // Returns without signals, as the new attempt will end in this slot again.
    case KCmdGetAvatar::Restart: download->getAvatar(this, gender()); return;
    case KCmdGetAvatar::GiveUp:
        // The server keeps naming another version: my record of the user is what is stale.
        if (mNetwork && mNetwork->updater())
            mNetwork->updater()->addObjectToUpdate(this);
        break;
    case KCmdGetAvatar::Done: break;
    }
    // Must come before the signals: a listener that calls avatarPixmap() at once would otherwise
    // get the old thumbnail.
    if (sAvatarCache)
        sAvatarCache->remove(id());
    emit avatarDataChanged();
    emit modified();
}

QPixmap KUser::avatarPixmap()
{
    // Asked for before the cache is tried, so that an outdated picture starts its download even
    // when a thumbnail is at hand.
    QByteArray data = avatarData();
    if (data.isNull())
        data = defaultAvatar(gender());
    QCache<int, QPixmap> *cache = avatarCache();
    if (QPixmap *cached = cache->object(id()))
        return *cached;
    QPixmap pixmap;
    pixmap.loadFromData(data);
    pixmap = fitPixmap(pixmap, thumbnailSize(), 3);
    // The cache owns the copy it is given and may delete it at a later insert, so callers get a
    // QPixmap by value and not a pointer.
    cache->insert(id(), new QPixmap(pixmap), 1);
    return pixmap;
}

// The surname wins; otherwise the name is shown with one capital, so "ALPHA" becomes "Alpha".
QString KUser::title() const
{
    if (!mSurname.isEmpty())
        return mSurname;
    QString text = name().toLower();
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The group children form the full list of memberships, but only if there is at least one; an
// element without them leaves the groups alone. A user in groups 1 and 2 whose element names 2 and
// 3 joins 3, stays in 2 and then leaves 1.
void KUser::updateFromXml(const QDomElement &element)
{
    bool hadGroups = false;
    bool groupsChanged = false;
    QList<KGroup *> named;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        const QString text = child.text();
        if (tag == QLatin1String("name")) {
            setName(text);
        } else if (tag == QLatin1String("surname")) {
            setSurname(text);
        } else if (tag == QLatin1String("creationdate")) {
            setCreationDate(QDate::fromString(text, Qt::ISODate));
        } else if (tag == QLatin1String("gender")) {
            // Text other than M or F, empty included, counts as unknown.
            setGender(text == QLatin1String("M")       ? GenderMale
                          : text == QLatin1String("F") ? GenderFemale
                                                       : GenderUnknown);
        } else if (tag == QLatin1String("comments")) {
            setComments(text);
        } else if (tag == QLatin1String("community")) {
            setCommunity(child.firstChildElement(QStringLiteral("name")).text(),
                         QColor(child.firstChildElement(QStringLiteral("textcolor")).text()),
                         QColor(child.firstChildElement(QStringLiteral("enabledcolor")).text()),
                         QColor(child.firstChildElement(QStringLiteral("disabledcolor")).text()));
        } else if (tag == QLatin1String("version")) {
            setVersion(text);
        } else if (tag == QLatin1String("lastconnection")) {
            setLastConnection(QDate::fromString(text, Qt::ISODate));
        } else if (tag == QLatin1String("avatar")) {
            setAvatarVersion(text.toInt());
        } else if (tag == QLatin1String("group")) {
            hadGroups = true;
            // joinGroup() has to stand on the left: behind a true groupsChanged the || would skip
            // the call, and later groups would be neither joined nor named.
            groupsChanged = joinGroup(text.toInt(), &named) || groupsChanged;
        }
    }
    if (hadGroups) {
        // A copy, because removeUser() can shorten mGroups through detachUser() while the loop
        // runs.
        const QList<KGroup *> current = mGroups;
        for (KGroup *group : current) {
            if (!named.contains(group)) {
                group->removeUser(this);
                groupsChanged = true;
            }
        }
    }
    // One signal covers all joins and leaves of this element.
    if (groupsChanged)
        emit modified();
}

// Returns true only if the user was newly added.
bool KUser::joinGroup(int id, QList<KGroup *> *named)
{
    KGroupList *list = mNetwork ? mNetwork->groups() : nullptr;
    if (!list)
        return false;
    KGroup *group = list->groupById(id);
    if (!group)
        group = list->groupById(0); // an unknown group stands for the default group
    if (!group)
        return false;
    // Recorded even for a group the user is already in; otherwise updateFromXml() would take the
    // user out of it.
    named->append(group);
    if (mGroups.contains(group))
        return false;
    group->addUser(this);
    return true;
}
