// Avatars of users and groups: "getavatar" by name (also signed out), by id and kind,
// and "putavatar" for my own user and the groups I own.
#include "srvavatars.h"

#include "srvcommands.h"
#include "srvstore.h"

#include <QtEndian>

namespace {

quint32 be32(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

quint16 be16(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

quint16 le16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

// The frame header of a JPEG: walks the segments up to the first start-of-frame.
bool jpegSize(const QByteArray &data, int *width, int *height)
{
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (uchar(data.at(at)) != 0xFF)
            return false;
        const uchar marker = uchar(data.at(at + 1));
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or scan data before any frame
            return false;
        const quint16 length = be16(data, at + 2);
        if (length < 2)
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > data.size())
                return false;
            *height = be16(data, at + 5);
            *width = be16(data, at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

QByteArray decodeParam(const QString &text, bool *ok)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(result);
    return result.decoded;
}

// Text of at most this many characters decodes to at most `bytes` bytes.
qsizetype base64Length(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

// A group shows to its owner (a quorl's leader) and to the members of a quorl.
bool seesGroup(SrvContext &c, qint64 me, qint64 id)
{
    TSrvGroup group;
    if (!c.store.groupById(id, &group))
        return false;
    if (group.owner == me)
        return true;
    for (const auto &joined : c.store.quorlsJoined(me)) {
        if (joined.first == id)
            return true;
    }
    return false;
}

void addPicture(SrvContext &c, const QString &kind, qint64 id)
{
    TSrvAvatar avatar;
    const bool found = c.store.avatarOf(kind, id, &avatar);
    c.add(QStringLiteral("id"), QString::number(id));
    c.add(QStringLiteral("version"), QString::number(found ? avatar.version : 0));
    if (!found || avatar.version == 0)
        return;
    c.add(QStringLiteral("format"), avatar.format);
    c.add(QStringLiteral("data"), QString::fromLatin1(avatar.data.toBase64()));
}

// "getavatar": accept, type ("USER" or "GROUP"), and id or (users only) u, the name.
// By name anyone may ask, as the sign-in dialog does before there is a session; by id
// only a signed-in user, and a group only its owner and, for a quorl, its members.
QString getAvatar(SrvContext &c)
{
    const QString type = c.params.value(QStringLiteral("type"));
    TSrvSession session;
    if (type == QLatin1String("USER") && c.params.has(QStringLiteral("u"))) {
        TSrvUser user;
        if (!c.store.userByName(c.params.value(QStringLiteral("u")), &user))
            return QStringLiteral("USER_NOT_FOUND");
        c.add(QStringLiteral("name"), user.name);
        addPicture(c, type, user.id);
        return QStringLiteral("OK");
    }
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok)
        return QStringLiteral("INVALID_PARAMETERS");
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    if (type == QLatin1String("USER")) {
        TSrvUser user;
        if (!c.store.userById(id, &user))
            return QStringLiteral("USER_NOT_FOUND");
        c.add(QStringLiteral("name"), user.name);
        addPicture(c, type, id);
        return QStringLiteral("OK");
    }
    if (type == QLatin1String("GROUP")) {
        if (id != 0 && !seesGroup(c, session.user, id))
            return QStringLiteral("QUORL_NOT_FOUND");
        addPicture(c, type, id);
        return QStringLiteral("OK");
    }
    return QStringLiteral("INVALID_PARAMETERS");
}

// "putavatar": id, type, format, data and thumbnail (both base64). Only for my own user
// and the groups I own; the answer holds the object's element with its new version.
QString putAvatar(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    const QString type = c.params.value(QStringLiteral("type"));
    bool ok = false;
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || (type != QLatin1String("USER") && type != QLatin1String("GROUP")))
        return QStringLiteral("INVALID_PARAMETERS");
    TSrvUser me;
    TSrvGroup group;
    if (type == QLatin1String("USER")) {
        if (id != session.user || !c.store.userById(id, &me))
            return QStringLiteral("ACCESS_DENIED");
    } else if (id == 0 || !c.store.groupById(id, &group) || group.owner != session.user) {
        return QStringLiteral("ACCESS_DENIED");
    }
    // Measured before decoding: the body alone may hold far more.
    const QString dataText = c.params.value(QStringLiteral("data"));
    if (dataText.size() > base64Length(SrvAvatars::maxDataBytes))
        return QStringLiteral("AVATAR_TOO_LARGE");
    const QString thumbnailText = c.params.value(QStringLiteral("thumbnail"));
    if (thumbnailText.size() > base64Length(SrvAvatars::maxThumbnailBytes))
        return QStringLiteral("INVALID_PARAMETERS");
    bool dataOk = false, thumbnailOk = false;
    const QByteArray data = decodeParam(dataText, &dataOk);
    const QByteArray thumbnail = decodeParam(thumbnailText, &thumbnailOk);
    if (!dataOk || !thumbnailOk)
        return QStringLiteral("INVALID_PARAMETERS");
    const QString format = c.params.value(QStringLiteral("format"));
    const QString verdict = SrvAvatars::check(format, data, thumbnail);
    if (verdict != QLatin1String("OK"))
        return verdict;
    qint32 version = 0;
    if (c.store.setAvatar(type, id, SrvAvatars::contentFormat(data), data, thumbnail, &version)
        != SrvStore::EResult::Ok)
        return QStringLiteral("DOES_NOT_RESPOND");
    // The whole element, as the client keeps it: a partial one would read as a change.
    QDomElement root = c.answer.documentElement();
    if (type == QLatin1String("USER"))
        srvAddRelatedUser(c, root, session.user, id);
    else
        srvAddGroupOf(c, root, session.user, id);
    return QStringLiteral("OK");
}

} // namespace

QString SrvAvatars::contentFormat(const QByteArray &data, int *width, int *height)
{
    int w = 0, h = 0;
    QString format;
    if (data.startsWith("\x89PNG\r\n\x1a\n") && data.size() >= 24 && data.mid(12, 4) == "IHDR") {
        const quint32 pw = be32(data, 16), ph = be32(data, 20);
        w = pw > quint32(maxSide) ? maxSide + 1 : int(pw);
        h = ph > quint32(maxSide) ? maxSide + 1 : int(ph);
        format = QStringLiteral("png");
    } else if ((data.startsWith("GIF87a") || data.startsWith("GIF89a")) && data.size() >= 10) {
        w = le16(data, 6);
        h = le16(data, 8);
        format = QStringLiteral("gif");
    } else if (data.startsWith("\xFF\xD8") && jpegSize(data, &w, &h)) {
        format = QStringLiteral("jpeg");
    }
    if (format.isEmpty() || w <= 0 || h <= 0)
        return QString();
    if (width)
        *width = w;
    if (height)
        *height = h;
    return format;
}

QString SrvAvatars::checkPicture(const QString &format, const QByteArray &data)
{
    if (data.size() > maxDataBytes)
        return QStringLiteral("AVATAR_TOO_LARGE");
    int width = 0, height = 0;
    const QString content = contentFormat(data, &width, &height);
    QString named = format.toLower();
    if (named == QLatin1String("jpg"))
        named = QStringLiteral("jpeg");
    if (content.isEmpty() || content != named || width > maxSide || height > maxSide)
        return QStringLiteral("INVALID_PARAMETERS");
    return QStringLiteral("OK");
}

QString SrvAvatars::check(const QString &format, const QByteArray &data, const QByteArray &thumbnail)
{
    const QString verdict = checkPicture(format, data);
    if (verdict != QLatin1String("OK"))
        return verdict;
    int width = 0, height = 0;
    if (thumbnail.size() > maxThumbnailBytes || contentFormat(thumbnail, &width, &height) != QLatin1String("png")
        || width != thumbnailSide || height != thumbnailSide)
        return QStringLiteral("INVALID_PARAMETERS");
    return QStringLiteral("OK");
}

bool SrvAvatars::pictureByQuery(const SrvStore &store, const QByteArray &query, QByteArray *type, QByteArray *data)
{
    QByteArray idText;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith("id="))
            idText = pair.mid(3);
    }
    if (idText.isEmpty() || idText.size() > 18)
        return false;
    for (char c : idText) {
        if (c < '0' || c > '9')
            return false;
    }
    TSrvAvatar avatar;
    if (!store.avatarOf(QStringLiteral("USER"), idText.toLongLong(), &avatar) || avatar.version == 0
        || avatar.data.isEmpty())
        return false;
    const QString format = contentFormat(avatar.data);
    if (format.isEmpty())
        return false;
    *type = "image/" + format.toLatin1();
    *data = avatar.data;
    return true;
}

void registerAvatarCommands(SrvCommands &commands)
{
    commands.add(QStringLiteral("getavatar"), getAvatar);
    commands.add(QStringLiteral("putavatar"), putAvatar);
}
