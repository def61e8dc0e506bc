#include "users/kuseraddress.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "users/kuserme.h"

#include <QDomElement>

KUserAddress::KUserAddress() = default;
KUserAddress::~KUserAddress() = default;

bool KUserAddress::operator==(const KUserAddress &other) const
{
    return mRelay == other.mRelay && mPublic == other.mPublic && mPrivate == other.mPrivate && mPort == other.mPort
        && mKey == other.mKey;
}

void KUserAddress::clear()
{
    *this = KUserAddress();
}

bool KUserAddress::isEmpty() const
{
    return *this == KUserAddress();
}

static QHostAddress addressFromText(const QString &text)
{
    // A text that is no address ("NoIp") gives a null address.
    return QHostAddress(text);
}

void KUserAddress::set(const QString &relay, const QString &publicIp, const QString &privateIp, quint16 port,
                       const QString &key)
{
    mRelay = addressFromText(relay);
    mPublic = addressFromText(publicIp.isEmpty() ? relay : publicIp);
    mPrivate = addressFromText(privateIp);
    mPort = port;
    mKey = key;
}

void KUserAddress::setPrivateIp(const QString &privateIp)
{
    mPrivate = addressFromText(privateIp);
}

void KUserAddress::readFromXml(const QDomElement &element)
{
    auto text = [&element](const char *tag) { return element.firstChildElement(QLatin1String(tag)).text(); };
    bool ok = false;
    const uint port = text("port").toUInt(&ok);
    set(text("relayip"), text("publicip"), text("privateip"), ok && port <= 0xFFFF ? static_cast<quint16>(port) : 0,
        text("key"));
}

void KUserAddress::readFromStream(KCnxMsgIn &in)
{
    QString relay, publicIp, privateIp, key;
    quint16 port = 0;
    in >> relay >> publicIp >> privateIp >> port >> key;
    set(relay, publicIp, privateIp, port, key);
}

void KUserAddress::writeToStream(KCnxMsgOut &out) const
{
    out << relayIp() << publicIp() << privateIp() << mPort << mKey;
}

static KUserAddress myAddress()
{
    KUserMe *me = KUserMe::me();
    return me ? *me->address() : KUserAddress();
}

bool KUserAddress::hasMyPublicIp() const
{
    return hasMyPublicIp(myAddress());
}

bool KUserAddress::isReachable() const
{
    return isReachable(myAddress());
}

QString KUserAddress::dialTarget(bool *relayed) const
{
    return dialTarget(myAddress(), relayed);
}

bool KUserAddress::hasMyPublicIp(const KUserAddress &mine) const
{
    return publicIp() == mine.publicIp();
}

bool KUserAddress::isReachable(const KUserAddress &mine) const
{
    if (mPublic.isNull())
        return false;
    if (!hasMyPublicIp(mine) && hasRelay() && !mine.hasRelay())
        return false;
    return true;
}

QString KUserAddress::dialTarget(const KUserAddress &mine, bool *relayed) const
{
    bool viaRelay = false;
    QString target;
    if (hasMyPublicIp(mine)) {
        target = privateIp();
    } else if (hasRelay()) {
        target = relayIp();
        viaRelay = true;
    } else {
        target = publicIp();
    }
    if (relayed)
        *relayed = viaRelay;
    return target;
}
