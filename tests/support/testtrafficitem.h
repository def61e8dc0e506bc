#pragma once
#include "transfers/ktrafficitem.h"

#include <QString>

// What the tests of the transfer list and its page share: me and one contact, and a
// transfer of any kind with the sizes a test gives it.
namespace TestTraffic {

inline const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
inline const QString kBob = QStringLiteral("<accepteduser><id>2</id><name>bob</name><version>3.01.006</version>"
                                           "<address><publicip>198.51.100.7</publicip><port>5000</port>"
                                           "<key>bob-key</key></address></accepteduser>");

class Item : public KTrafficItem
{
public:
    Item(TrafficKind kind, bool userStarted, const QString &path, KUserAccepted *user, KNetworkTraffic *traffic)
        : KTrafficItem(kind, userStarted, path, user, traffic)
    { }
    qint64 size() const override { return total; }
    qint64 doneBytes() const override { return done; }
    qint64 total = 1000;
    qint64 done = 0;
};

} // namespace TestTraffic
