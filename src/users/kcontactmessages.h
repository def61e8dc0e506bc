#pragma once
#include <QString>

#include <functional>

class KCnxMsgIn;
class KCnxMsgOut;

// Codes of the messages that belong to the contacts themselves.
enum EContactMessage : qint16 {
    ContactHello = 257,
    ContactProfile = 258,
    ContactDisconnecting = 259,
    ContactStatus = 260,
    ContactRefreshRequest = 262,
    ContactStillAlive = 263,
    ContactGender = 264,
    ContactStatusText = 273,
    ContactAvatarVersion = 274,
    ContactBlogVersion = 275,
    VersionRequest = 1793,
    VersionAnswer = 1794
};

// What a greeting (ContactHello, ContactProfile) says of its sender. Addresses are texts,
// empty for none.
struct TContactGreeting
{
    qint32 clientVersion = 0;
    qint32 gender = -1;
    qint32 avatarVersion = 0;
    qint32 status = 0;
    QString statusText;
    QString relayIp;
    QString publicIp;
    QString privateIp;
    quint16 port = 0;
    QString key;
};

// Writers and readers of the contact messages in both layouts. A writer takes the
// layout from the version the message is written for (KCnxMsgOut::peerVersion), a reader
// from the version of its sender (KCnxMsgIn::peerVersion); the greetings carry a layout
// marker of their own. Writers write the code; readers start after it.
class KContactMessages
{
public:
    static constexpr qint32 Version3Marker = 768;
    static constexpr qint32 OlderMarker = 276;
    // The fixed fields of the older greetings; the last one is read as the client version.
    static constexpr qint32 OlderFixed1 = 0;
    static constexpr qint32 OlderFixed2 = 0;
    static constexpr qint32 OlderFixed3 = 0x12345678;
    static constexpr qint32 OlderVersion = 800;

    // What a greeting read in the older layout leaves out.
    enum EGreetingLayout {
        Version3 = 0,    // every field of TContactGreeting was read
        OlderHello = 1,  // no avatar version nor status text
        OlderProfile = 2 // only client version, gender, status and private address
    };

    // Tunnel id by relay address (0 when none matches), and relay address by tunnel id
    // (empty when unknown): the older greetings name the relay by its id.
    using TunnelIdOf = std::function<int(const QString &relayIp)>;
    using TunnelAddressOf = std::function<QString(int tunnelId)>;

    // Both return the client version the greeting gives the recipient: mine, or 800 in
    // the older layouts.
    static qint32 writeHello(KCnxMsgOut &out, qint32 senderId, const TContactGreeting &me, const TunnelIdOf &tunnelId);
    static qint32 writeProfile(KCnxMsgOut &out, const TContactGreeting &me);
    // The sender id has been read; reads the rest.
    static EGreetingLayout readHello(KCnxMsgIn &in, const TunnelAddressOf &tunnelAddress, TContactGreeting *sender);
    static EGreetingLayout readProfile(KCnxMsgIn &in, TContactGreeting *sender);

    static void writeStatus(KCnxMsgOut &out, qint32 status);
    static qint32 readStatus(KCnxMsgIn &in);
    static void writeGender(KCnxMsgOut &out, qint32 gender);
    static qint32 readGender(KCnxMsgIn &in);
    static void writeStatusText(KCnxMsgOut &out, const QString &text);
    static QString readStatusText(KCnxMsgIn &in);
    static void writeAvatarVersion(KCnxMsgOut &out, qint32 version);
    static void writeBlogVersion(KCnxMsgOut &out, qint32 version);
    static qint32 readNumber(KCnxMsgIn &in);
    // Reads a VersionRequest and writes its VersionAnswer.
    static void answerVersionRequest(KCnxMsgIn &in, KCnxMsgOut &answer);
    // A message that is its code alone.
    static void writeBare(KCnxMsgOut &out, EContactMessage code);

    // Whether a contact of this version is sent the message at all.
    static bool isSentTo(EContactMessage code, int version);

    static qint32 availability(qint32 status) { return status == 0 ? 1 : 0; }
    static qint32 statusFromAvailability(qint32 availability) { return availability != 0 ? 0 : 2; }
    static qint32 olderGender(qint32 code) { return code == 0 || code == 1 ? code : -1; }
    static QString reachText(const QString &relayIp, const QString &publicIp, const TunnelIdOf &tunnelId);

private:
    static void writeVersion3Fields(KCnxMsgOut &out, const TContactGreeting &me);
    static void readVersion3Fields(KCnxMsgIn &in, TContactGreeting *sender);
};
