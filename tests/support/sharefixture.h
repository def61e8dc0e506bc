#pragma once
#include "shares/kabstractshareditemmodel.h"
#include "shares/knetworksearch.h"
#include "shares/kusershare.h"
#include "wirebytes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class PeerHandOver;
class ScriptedPeer;
class UsersFixture;

// Records of shared items as a contact of version 3 writes them to me (UTF-16 strings),
// and the share and search messages that carry them.
namespace ShareRecords {

// No new files, the date, a thumbnail date (so that a same record changes nothing), and
// the custom data when there is some.
inline QByteArray recordTail(const QByteArray &custom = QByteArray())
{
    using namespace WireBytes;
    return i32(0) + utcDate(2458851, 11045000) + u32(0) + i32(1) + utcDate(2458851, 11045000)
        + (custom.isEmpty() ? i32(0) : i32(1) + custom);
}
inline QByteArray folderRecord(const QString &name, qint32 id, qint32 level = 3)
{
    using namespace WireBytes;
    return i32(id) + i32(1) + utf16(name) + i32(1) + i64(10) + utf16(QString()) + i32(level) + i64(0) + recordTail();
}
inline QByteArray directoryRecord(const QString &name, qint32 id)
{
    using namespace WireBytes;
    return i32(id) + i32(2) + utf16(name) + utcDate(2458851, 0) + i32(1) + i64(10) + recordTail();
}
inline QByteArray fileRecord(const QString &name, qint32 id, const QByteArray &custom = QByteArray())
{
    using namespace WireBytes;
    return i32(id) + i32(3) + utf16(name) + i64(10) + utcDate(2458851, 0) + recordTail(custom);
}
inline QByteArray listing(quint32 revision, const QString &path, const QList<QByteArray> &records)
{
    using namespace WireBytes;
    QByteArray body = i16(KUserShare::ShareListing) + u32(revision) + utf16(path) + i32(qint32(records.size()));
    for (const QByteArray &r : records)
        body += r;
    return body;
}
inline QByteArray chain(const QList<QByteArray> &records)
{
    using namespace WireBytes;
    QByteArray body = i16(KUserShare::ShareAncestorChain) + i32(qint32(records.size()));
    for (const QByteArray &r : records)
        body += r;
    return body;
}
inline QByteArray hit(qint32 searchId, qint32 itemId, const QString &path)
{
    using namespace WireBytes;
    return i16(KNetworkSearch::ItemSearchResult) + i32(searchId) + i32(itemId) + utf16(path);
}
inline QByteArray searchEnd(qint32 searchId)
{
    using namespace WireBytes;
    return i16(KNetworkSearch::ItemSearchEnd) + i32(searchId);
}

} // namespace ShareRecords

// Scripted contacts of the signed-in user of a UsersFixture, who listens through a
// PeerHandOver with the key "alice-key".
namespace ShareContacts {

// Me, Alice (1), with the key my connections are keyed with.
inline const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// My group Friends (4); Bob (2, in Friends) calls from 127.0.0.1, Carol (3) from 127.0.0.2.
namespace BobInFriends {
inline const QString kGroups = QStringLiteral("<group><id>4</id><name>Friends</name></group>");
inline const QString kBob =
    QStringLiteral("<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><group>4</group><address>"
                   "<publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key>"
                   "</address></accepteduser>");
inline const QString kCarol = QStringLiteral(
    "<accepteduser><id>3</id><name>Carol</name><version>3.01.006</version><address>"
    "<publicip>198.51.100.7</publicip><privateip>127.0.0.2</privateip><port>5000</port><key>carol-key</key>"
    "</address></accepteduser>");
} // namespace BobInFriends

// The contact that xml describes dials me (from a loopback address of its own, when
// given) and greets me as a version-3 client with this id; true once it is connected and
// I asked it for its folders. What it received stays for the test to read.
bool connect(UsersFixture &fix, PeerHandOver &handOver, ScriptedPeer &peer, const QString &xml, qint32 id,
             const QString &fromAddress = QString());
// A peer's message (none when empty), then true once I applied it: I answer a version
// request sent after it.
bool deliver(ScriptedPeer &peer, const QByteArray &body);

} // namespace ShareContacts

// A model of chosen rows, for selections that mix places as a share view or the search
// results show them.
class ChosenRowsModel : public KAbstractSharedItemModel
{
public:
    QList<KSharedItem *> items;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        return checkedIndex(row, column, parent, nullptr);
    }
    QModelIndex parent(const QModelIndex &) const override { return QModelIndex(); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(items.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    KSharedItem *sharedItem(const QModelIndex &index) const override
    {
        return index.isValid() ? items.value(index.row()) : nullptr;
    }
    QModelIndexList all() const
    {
        QModelIndexList rows;
        for (int i = 0; i < items.size(); ++i)
            rows.append(index(i, 0));
        return rows;
    }
};
