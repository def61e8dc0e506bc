/*
 * Writes and reads contact messages field by field, in the version 3 layout or the older one.
 * Writers choose by the recipient's version. Greetings begin with a marker that tells the reader
 * their layout, while status and gender readers go by the sender's version. Each reader must take
 * the fields in the order its writer put them. Greeting fields absent from the older layout keep
 * the values the caller had in the struct.
 */
#include "users/kcontactmessages.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

namespace {

const QString kRelayed = QStringLiteral("Relayed");
const QString kNoIp = QStringLiteral("NoIp");

bool isVersion3(int version)
{
    return KCnxMsgOut::isVersion3OrLater(version);
}

} // namespace

// A relay address wins over the public one. Tunnel id 7 gives "Relayed7", and without a lookup
// function the id is 0; readHello() takes the text apart again.
QString KContactMessages::reachText(const QString &relayIp, const QString &publicIp, const TunnelIdOf &tunnelId)
{
    if (relayIp.isEmpty())
        return publicIp;
    return kRelayed + QString::number(tunnelId ? tunnelId(relayIp) : 0);
}

void KContactMessages::writeVersion3Fields(KCnxMsgOut &out, const TContactGreeting &me)
{
    out << Version3Marker << me.clientVersion;
    // The reader takes the client version it has just read for the strings that follow,
    // so they go in the form our own version selects.
    const int recipientVersion = out.peerVersion();
    out.setPeerVersion(me.clientVersion);
    out << me.gender << me.avatarVersion << me.status << me.statusText;
    out << me.relayIp << me.publicIp << me.privateIp << me.port << me.key;
    // Back to the recipient's version, which governs the form of whatever the caller writes next.
    out.setPeerVersion(recipientVersion);
}

void KContactMessages::readVersion3Fields(KCnxMsgIn &in, TContactGreeting *sender)
{
    in >> sender->clientVersion;
    // Must come before the strings are read. Unlike in the writer, the version stays set, so later
    // reads from this message follow it too.
    in.setPeerVersion(sender->clientVersion);
    in >> sender->gender >> sender->avatarVersion >> sender->status >> sender->statusText;
    in >> sender->relayIp >> sender->publicIp >> sender->privateIp >> sender->port >> sender->key;
}

qint32 KContactMessages::writeHello(KCnxMsgOut &out, qint32 senderId, const TContactGreeting &me,
                                    const TunnelIdOf &tunnelId)
{
    out << qint16(ContactHello) << senderId;
    if (isVersion3(out.peerVersion())) {
        writeVersion3Fields(out, me);
        return me.clientVersion;
    }
    // readHello() expects exactly this order. The status shrinks to available or not: 0 is sent as
    // 1, any other as 0, which reads back as 2.
    out << OlderMarker << reachText(me.relayIp, me.publicIp, tunnelId) << me.port << me.key << availability(me.status)
        << OlderFixed1 << OlderFixed2 << OlderFixed3 << OlderVersion << me.gender
        << (me.privateIp.isEmpty() ? kNoIp : me.privateIp);
    return OlderVersion;
}

qint32 KContactMessages::writeProfile(KCnxMsgOut &out, const TContactGreeting &me)
{
    out << qint16(ContactProfile);
    if (isVersion3(out.peerVersion())) {
        writeVersion3Fields(out, me);
        return me.clientVersion;
    }
    // The older hello without the reach text, port and key.
    out << OlderMarker << availability(me.status) << OlderFixed1 << OlderFixed2 << OlderFixed3 << OlderVersion
        << me.gender << (me.privateIp.isEmpty() ? kNoIp : me.privateIp);
    return OlderVersion;
}

KContactMessages::EGreetingLayout KContactMessages::readHello(KCnxMsgIn &in, const TunnelAddressOf &tunnelAddress,
                                                              TContactGreeting *sender)
{
    qint32 marker = 0;
    in >> marker;
    // Any other marker is read as the older layout.
    if (marker == Version3Marker) {
        readVersion3Fields(in, sender);
        return Version3;
    }
    QString reach;
    quint16 port = 0;
    QString key;
    qint32 available = 0;
    qint32 ignored = 0;
    qint32 version = 0;
    qint32 gender = 0;
    QString privateText;
    in >> reach >> port >> key >> available >> ignored >> ignored >> ignored >> version >> gender >> privateText;
    // The older layout has no avatar version or status text, so those two fields of the sender
    // stay untouched.
    sender->status = statusFromAvailability(available);
    // Only this exact spelling names a relay; anything else is a public address text.
    if (reach.startsWith(kRelayed, Qt::CaseSensitive)) {
        // "Relayed7" gives 7; a rest that is no number gives 0.
        const int id = reach.mid(kRelayed.size()).toInt();
        sender->relayIp = tunnelAddress ? tunnelAddress(id) : QString();
        // One of the two addresses is cleared in either branch, so a reused struct keeps no stale
        // one.
        sender->publicIp.clear();
    } else {
        sender->relayIp.clear();
        sender->publicIp = reach;
    }
    // A text that is no address, "NoIp" among them, gives no private address.
    sender->privateIp = privateText;
    sender->port = port;
    sender->key = key;
    sender->gender = olderGender(gender);
    sender->clientVersion = version;
    return OlderHello;
}

KContactMessages::EGreetingLayout KContactMessages::readProfile(KCnxMsgIn &in, TContactGreeting *sender)
{
    qint32 marker = 0;
    in >> marker;
    if (marker == Version3Marker) {
        readVersion3Fields(in, sender);
        return Version3;
    }
    // Relay and public address, port and key are not part of this layout and stay as the caller
    // set them.
    qint32 available = 0;
    qint32 ignored = 0;
    qint32 version = 0;
    qint32 gender = 0;
    QString privateText;
    in >> available >> ignored >> ignored >> ignored >> version >> gender >> privateText;
    sender->privateIp = privateText;
    sender->gender = olderGender(gender);
    sender->clientVersion = version;
    sender->status = statusFromAvailability(available);
    return OlderProfile;
}

void KContactMessages::writeStatus(KCnxMsgOut &out, qint32 status)
{
    out << qint16(ContactStatus);
    // Older contacts get the availability and a zero; readStatus() takes only the first number.
    if (isVersion3(out.peerVersion()))
        out << status;
    else
        out << availability(status) << qint32(0);
}

qint32 KContactMessages::readStatus(KCnxMsgIn &in)
{
    qint32 value = 0;
    in >> value;
    return isVersion3(in.peerVersion()) ? value : statusFromAvailability(value);
}

void KContactMessages::writeGender(KCnxMsgOut &out, qint32 gender)
{
    out << qint16(ContactGender) << gender;
}

qint32 KContactMessages::readGender(KCnxMsgIn &in)
{
    qint32 value = 0;
    in >> value;
    // The gender is written alike for both layouts, but from an older sender anything except 0 and
    // 1 becomes -1.
    return isVersion3(in.peerVersion()) ? value : olderGender(value);
}

void KContactMessages::writeStatusText(KCnxMsgOut &out, const QString &text)
{
    out << qint16(ContactStatusText) << text;
}

QString KContactMessages::readStatusText(KCnxMsgIn &in)
{
    QString text;
    in >> text;
    return text;
}

void KContactMessages::writeAvatarVersion(KCnxMsgOut &out, qint32 version)
{
    out << qint16(ContactAvatarVersion) << version;
}

void KContactMessages::writeBlogVersion(KCnxMsgOut &out, qint32 version)
{
    out << qint16(ContactBlogVersion) << version;
}

// Reads the single number that writeAvatarVersion() and writeBlogVersion() put after the code.
qint32 KContactMessages::readNumber(KCnxMsgIn &in)
{
    qint32 value = 0;
    in >> value;
    return value;
}

// The first number comes back plus one and the second unchanged: 41 and 5 are answered with 42,
// the version text and 5. 2147483647 wraps to -2147483648.
void KContactMessages::answerVersionRequest(KCnxMsgIn &in, KCnxMsgOut &answer)
{
    qint32 a = 0;
    qint32 b = 0;
    in >> a >> b;
    // Wraps like the 32-bit sum it is; a peer may send the largest number.
    answer << qint16(VersionAnswer) << qint32(quint32(a) + 1u) << QStringLiteral("Version 3") << b;
}

void KContactMessages::writeBare(KCnxMsgOut &out, EContactMessage code)
{
    out << qint16(code);
}

// The writers do not check this themselves, so callers ask before writing. Three messages need
// version 3 or later; the others go to everyone.
bool KContactMessages::isSentTo(EContactMessage code, int version)
{
    switch (code) {
    case ContactStatusText:
    case ContactAvatarVersion:
    case ContactBlogVersion: return isVersion3(version);
    default: return true;
    }
}
