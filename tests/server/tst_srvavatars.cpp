// The stand-in's avatars in-process: what it takes as a picture (headers written by hand
// from the formats' own layouts), its store, and "getavatar" / "putavatar" answers.
#include "srvavatars.h"
#include "srvcommands.h"
#include "srvrequest.h"
#include "srvstore.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// PNG header fields are big-endian. The type of `v` sets how many bytes are written, so the array
// must already hold four of them: 13 becomes 00 00 00 0D.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// GIF stores its sizes with the low byte first: 300 is 0x012C and goes out as 2C 01.
QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// JPEG segment lengths and frame sizes are big-endian: 1200 is 0x04B0 and goes out as 04 B0.
QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PNG signature and header chunk for the size, then filler up to `size` bytes.
QByteArray png(quint32 w, quint32 h, qsizetype size = 64)
{
    // The chunk length 13 counts the chunk's data alone: 4 bytes of width, 4 of height and the 5
    // added on the next line. Width ends at byte 20 and height at byte 24, which is what makes a
    // cut at 20 bytes lose the height.
    QByteArray b = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h);
    // The explicit length is needed because the literal holds zero bytes, where a plain C string
    // would end. The four zero bytes after it sit where the chunk's checksum goes, so rows that
    // expect such a PNG to be taken rely on the checksum not being compared.
    b += QByteArray("\x08\x06\x00\x00\x00", 5) + be32(0);
    // leftJustified only pads here: a `size` below the 33 header bytes leaves the header whole
    // instead of cutting it.
    return b.leftJustified(size, '\0');
}

QByteArray gif(quint16 w, quint16 h, qsizetype size = 64)
{
    // The header is 13 bytes long and zeros fill the rest, so the result has exactly `size` bytes
    // from there up. The size limit rows need that precision.
    const QByteArray b = QByteArray("GIF89a") + le16(w) + le16(h) + QByteArray("\x80\x00\x00", 3);
    return b.leftJustified(size, '\0');
}

// Start of image, an application segment to walk over, then a baseline frame header.
QByteArray jpeg(quint16 w, quint16 h, qsizetype size = 64)
{
    QByteArray b("\xFF\xD8", 2);
    // A JPEG segment length counts its own two bytes but not the marker: 2 + 14 = 16. A reader
    // that adds it to the position just after the marker lands on the next marker.
    b += QByteArray("\xFF\xE0", 2) + be16(16) + QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
    // The frame header puts height before width, unlike PNG and GIF; swapped, the 1200 x 600 row
    // would read as 600 x 1200. Its length 17 also covers nine component bytes, which come from
    // the zero filler, so the whole segment ends at byte 39.
    b += QByteArray("\xFF\xC0", 2) + be16(17) + '\x08' + be16(h) + be16(w) + '\x03';
    return b.leftJustified(size, '\0');
}

// Builds a form body. Values are percent-encoded because base64 may contain '+', '/' and '=', and
// a bare '+' would be read as a space. Keys go in as they are, so they must not contain '&' or
// '='.
QByteArray form(const QList<QPair<QByteArray, QByteArray>> &params)
{
    QByteArrayList pieces;
    for (const auto &p : params)
        pieces << p.first + '=' + p.second.toPercentEncoding();
    return pieces.join('&');
}

QByteArray b64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

} // namespace

// One store and one session of Alice serve the whole class, and Qt Test runs the slots in the
// order they are declared. getAvatarForms expects version 0 and so must stay ahead of
// putAvatarAndGetItBack, which raises Alice's version to 2.
class TestSrvAvatars : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    // Declared after mDir on purpose: members are destroyed in reverse order, so the store goes
    // before the directory it was opened in is removed.
    SrvStore mStore;
    SrvCommands mCommands;
    qint64 mAlice = 0, mBob = 0, mFriends = 0, mBobs = 0;
    QString mSid;

    // Takes the same path as a request body, through the parser and the command table, but with no
    // socket. If the body can't be parsed the document is empty, so text() gives "" and a status
    // comparison fails rather than crashes.
    QDomDocument run(const QByteArray &name, const QList<QPair<QByteArray, QByteArray>> &params)
    {
        SrvParams parsed;
        if (!parsed.parse(form(params)))
            return {};
        QDomDocument doc;
        doc.setContent(mCommands.run(QString::fromLatin1(name), mStore, parsed, QHostAddress::LocalHost));
        return doc;
    }
    // Walks down from the root element, so "me/avatar" is the avatar inside the first me. A
    // missing tag gives a null element, whose children are null too and whose text is "": an
    // expected "" therefore fits an absent element as well as an empty one.
    static QString text(const QDomDocument &doc, const QString &path)
    {
        QDomElement e = doc.documentElement();
        for (const QString &tag : path.split(u'/'))
            e = e.firstChildElement(tag);
        return e.text();
    }
    // Uploads as Alice, whatever `id` names, since her session is always added. The default
    // thumbnail is one that check() accepts, so callers need only vary the picture.
    QDomDocument put(qint64 id, const QByteArray &type, const QByteArray &format, const QByteArray &data,
                     const QByteArray &thumbnail = png(81, 81))
    {
        return run("putavatar",
                   {{"id", QByteArray::number(id)},
                    {"type", type},
                    {"format", format},
                    {"data", b64(data)},
                    {"thumbnail", b64(thumbnail)},
                    {"sid", mSid.toLatin1()}});
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(mStore.open(mDir.path(), &error), qPrintable(error));
        // The order of the two calls matters: the "by id" row of getAvatarForms_data writes bob's
        // id as a plain 2, so Alice has to be added first and nobody before her.
        QCOMPARE(mStore.addUser(QStringLiteral("Alice"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &mAlice),
                 SrvStore::EResult::Ok);
        QCOMPARE(mStore.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &mBob),
                 SrvStore::EResult::Ok);
        QCOMPARE(mStore.befriend(QStringLiteral("Alice"), QStringLiteral("bob")), SrvStore::EResult::Ok);
        QCOMPARE(mStore.addGroup(mAlice, QStringLiteral("Friends"), &mFriends), SrvStore::EResult::Ok);
        QCOMPARE(mStore.addGroup(mBob, QStringLiteral("Bob's"), &mBobs), SrvStore::EResult::Ok);
        mSid = mStore.openSession(mAlice, QStringLiteral("127.0.0.1"), QString(), 3728);
        QVERIFY(!mSid.isEmpty());
    }

    void contentFormat_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("png") << png(120, 40) << "png" << 120 << 40;
        QTest::newRow("gif") << gif(300, 20) << "gif" << 300 << 20;
        QTest::newRow("jpeg past its app segment") << jpeg(1200, 600) << "jpeg" << 1200 << 600;
        QTest::newRow("png of side 0") << png(0, 40) << "" << 0 << 0;
        // 20 bytes hold the signature, the chunk's length and name, and the width; the height is
        // missing. The width alone must not be reported, as both sides are expected to stay 0.
        QTest::newRow("png cut in its header") << png(120, 40).left(20) << "" << 0 << 0;
        // The end marker follows the start marker directly, so the walk over segments runs out
        // without meeting a size.
        QTest::newRow("jpeg without a frame") << QByteArray("\xFF\xD8\xFF\xD9", 4) << "" << 0 << 0;
        // A segment length includes its own two bytes, so 0 is impossible. The FF C0 right behind
        // it would look like a frame header to a reader that merely stepped over the length; the
        // row expects the picture to be rejected instead.
        QTest::newRow("jpeg segment of length 0")
            << QByteArray("\xFF\xD8\xFF\xE0\x00\x00\xFF\xC0", 8).leftJustified(40, '\0') << "" << 0 << 0;
        QTest::newRow("text") << QByteArray("not a picture at all") << "" << 0 << 0;
        QTest::newRow("empty") << QByteArray() << "" << 0 << 0;
    }

    void contentFormat()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, format);
        QFETCH(int, width);
        QFETCH(int, height);
        // Starting at 0 lets the rejected rows hold whether contentFormat clears the sizes or
        // leaves them untouched.
        int w = 0, h = 0;
        QCOMPARE(SrvAvatars::contentFormat(data, &w, &h), format);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }

    void check_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("thumbnail");
        QTest::addColumn<QString>("status");
        const QByteArray thumb = png(81, 81);
        QTest::newRow("png") << "png" << png(162, 81) << thumb << "OK";
        // The request may say "jpg" although contentFormat calls the same bytes "jpeg", so the two
        // names have to count as one format.
        QTest::newRow("jpeg named jpg") << "jpg" << jpeg(100, 100) << thumb << "OK";
        // This row and the next pin the limit to the byte: 80 x 1024 = 81,920 is still accepted
        // and one more is not. It applies to the raw picture, not to its longer base64 text.
        QTest::newRow("gif of 81,920 bytes") << "gif" << gif(81, 81, 81920) << thumb << "OK";
        QTest::newRow("81,921 bytes") << "gif" << gif(81, 81, 81921) << thumb << "AVATAR_TOO_LARGE";
        QTest::newRow("named png, a gif inside") << "png" << gif(81, 81) << thumb << "INVALID_PARAMETERS";
        QTest::newRow("sides beyond the bound") << "png" << png(4097, 10) << thumb << "INVALID_PARAMETERS";
        // Put into an int, 0xFFFFFFFF becomes -1, which an upper bound alone would let through.
        // The row expects it to be refused like 4097.
        QTest::newRow("huge side, small file") << "png" << png(0xFFFFFFFF, 1) << thumb << "INVALID_PARAMETERS";
        // Thumbnails are held to a stricter rule than pictures: in these rows only a PNG of 81 x
        // 81 passes, and one pixel less on one side is refused.
        QTest::newRow("thumbnail 80 x 81") << "png" << png(81, 81) << png(80, 81) << "INVALID_PARAMETERS";
        QTest::newRow("thumbnail a gif") << "png" << png(81, 81) << gif(81, 81) << "INVALID_PARAMETERS";
        QTest::newRow("no thumbnail") << "png" << png(81, 81) << QByteArray() << "INVALID_PARAMETERS";
    }

    void check()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, thumbnail);
        QFETCH(QString, status);
        QCOMPARE(SrvAvatars::check(format, data, thumbnail), status);
    }

    // Uses a store of its own so that the counts start from nothing. No user or group 7 is ever
    // added, yet setAvatar answers Ok: it is the command, not the store, that checks who owns
    // what.
    void versionsCountUploadsPerObject()
    {
        QTemporaryDir dir;
        SrvStore store;
        QString error;
        QVERIFY(store.open(dir.path(), &error));
        TSrvAvatar avatar;
        // An object without an avatar has version 0 and avatarOf returns false, so the first
        // upload is version 1.
        QVERIFY(!store.avatarOf(QStringLiteral("USER"), 7, &avatar));
        QCOMPARE(store.avatarVersion(QStringLiteral("USER"), 7), 0);
        qint32 version = 0;
        QCOMPARE(store.setAvatar(QStringLiteral("USER"), 7, QStringLiteral("png"), "a", "t", &version),
                 SrvStore::EResult::Ok);
        QCOMPARE(version, 1);
        QCOMPARE(store.setAvatar(QStringLiteral("USER"), 7, QStringLiteral("gif"), "b", QByteArray(), &version),
                 SrvStore::EResult::Ok);
        QCOMPARE(version, 2);
        // A group of the same id is another object.
        QCOMPARE(store.setAvatar(QStringLiteral("GROUP"), 7, QStringLiteral("png"), "c", "t", &version),
                 SrvStore::EResult::Ok);
        QCOMPARE(version, 1);
        // The second upload replaces the first as a whole: its empty thumbnail takes the place of
        // "t" instead of leaving the old one beside the new picture.
        QVERIFY(store.avatarOf(QStringLiteral("USER"), 7, &avatar));
        QCOMPARE(avatar.version, 2);
        QCOMPARE(avatar.format, QStringLiteral("gif"));
        QCOMPARE(avatar.data, QByteArray("b"));
        QCOMPARE(avatar.thumbnail, QByteArray(""));
    }

    // Signed out only by name; by id a session is needed, and a group shows only to its owner.
    void getAvatarForms_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("withSid");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("name");
        // The name is matched without regard to case, and the answer carries the spelling the user
        // was added with, "Alice", not the one asked for.
        QTest::newRow("by name, signed out")
            << QByteArray("USER") << QByteArray("u") << QByteArray("ALICE") << false << "OK"
            << "Alice";
        QTest::newRow("unknown name") << QByteArray("USER") << QByteArray("u") << QByteArray("nobody") << false
                                      << "USER_NOT_FOUND"
                                      << "";
        QTest::newRow("by id, signed out")
            << QByteArray("USER") << QByteArray("id") << QByteArray("1") << false << "SID_NOT_FOUND"
            << "";
        QTest::newRow("by id") << QByteArray("USER") << QByteArray("id") << QByteArray("2") << true << "OK"
                               << "bob";
        QTest::newRow("unknown id") << QByteArray("USER") << QByteArray("id") << QByteArray("99") << true
                                    << "USER_NOT_FOUND"
                                    << "";
        // Reading a group of someone else is answered as if it did not exist, whereas uploading to
        // one gives ACCESS_DENIED in putAvatarRefused_data.
        QTest::newRow("another's group") << QByteArray("GROUP") << QByteArray("id") << QByteArray("2") << true
                                         << "QUORL_NOT_FOUND"
                                         << "";
        QTest::newRow("another kind") << QByteArray("BLOGTICKET") << QByteArray("id") << QByteArray("1") << true
                                      << "INVALID_PARAMETERS"
                                      << "";
    }

    void getAvatarForms()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, withSid);
        QFETCH(QString, status);
        QFETCH(QString, name);
        QList<QPair<QByteArray, QByteArray>> params = {{"accept", "XML"}, {"type", type}, {key, value}};
        if (withSid)
            params.append({"sid", mSid.toLatin1()});
        // Users without an avatar still get OK with version 0, so a caller must look at the
        // version, not the status, to learn whether there is a picture.
        const QDomDocument answer = run("getavatar", params);
        QCOMPARE(text(answer, QStringLiteral("status")), status);
        QCOMPARE(text(answer, QStringLiteral("name")), name);
        if (status == QLatin1String("OK"))
            QCOMPARE(text(answer, QStringLiteral("version")), QStringLiteral("0"));
    }

    void putAvatarAndGetItBack()
    {
        const QByteArray picture = png(162, 81, 500);
        QDomDocument answer = put(mAlice, "USER", "png", picture);
        QCOMPARE(text(answer, QStringLiteral("status")), QStringLiteral("OK"));
        // My element with the new version, for the client's router.
        QCOMPARE(text(answer, QStringLiteral("me/id")), QString::number(mAlice));
        QCOMPARE(text(answer, QStringLiteral("me/avatar")), QStringLiteral("1"));
        // The same picture again still raises the version, as uploads are counted, not changes.
        // The format is accepted in capitals but stored in lower case, as the "png" read back
        // below shows.
        answer = put(mAlice, "USER", "PNG", picture);
        QCOMPARE(text(answer, QStringLiteral("me/avatar")), QStringLiteral("2"));

        answer = run("getavatar", {{"accept", "XML"}, {"type", "USER"}, {"u", "alice"}});
        QCOMPARE(text(answer, QStringLiteral("status")), QStringLiteral("OK"));
        QStringList order;
        // Collects the direct children in document order, so the comparison fixes both their
        // sequence and the full set: a thumbnail added to this answer would fail here.
        for (QDomElement e = answer.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            order << e.tagName();
        QCOMPARE(order, QStringList({"status", "name", "id", "version", "format", "data"}));
        QCOMPARE(text(answer, QStringLiteral("version")), QStringLiteral("2"));
        QCOMPARE(text(answer, QStringLiteral("format")), QStringLiteral("png"));
        QCOMPARE(QByteArray::fromBase64(text(answer, QStringLiteral("data")).toLatin1()), picture);

        // My group too; the version shows in the objects' elements.
        answer = put(mFriends, "GROUP", "gif", gif(40, 40));
        QCOMPARE(text(answer, QStringLiteral("status")), QStringLiteral("OK"));
        QCOMPARE(text(answer, QStringLiteral("group/id")), QString::number(mFriends));
        QCOMPARE(text(answer, QStringLiteral("group/avatar")), QStringLiteral("1"));
        // The object asked for is of an unknown type with id 0, yet the answer is expected to
        // carry Alice's own element and her groups.
        answer = run("getobjects", {{"types[0]", "UNKNOWN"}, {"ids[0]", "0"}, {"sid", mSid.toLatin1()}});
        QCOMPARE(text(answer, QStringLiteral("me/avatar")), QStringLiteral("2"));
        QDomElement group = answer.documentElement().firstChildElement(QStringLiteral("group"));
        // The answer may list several groups, so look for Friends by id. If it isn't there the
        // loop ends on a null element, whose avatar text is "", and the next comparison fails.
        while (!group.isNull() && group.firstChildElement(QStringLiteral("id")).text() != QString::number(mFriends))
            group = group.nextSiblingElement(QStringLiteral("group"));
        QCOMPARE(group.firstChildElement(QStringLiteral("avatar")).text(), QStringLiteral("1"));
        // Bob has none: his element says nothing of an avatar.
        QVERIFY(answer.documentElement()
                    .firstChildElement(QStringLiteral("accepteduser"))
                    .firstChildElement(QStringLiteral("avatar"))
                    .isNull());
    }

    void putAvatarRefused_data()
    {
        // An index into the `ids` array of putAvatarRefused, not an id: 0 is Alice, 1 bob, 2 Bob's
        // group and 3 the id 0.
        QTest::addColumn<int>("who");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("thumbnail");
        QTest::addColumn<bool>("withSid");
        QTest::addColumn<QString>("status");
        const QByteArray ok = png(81, 81);
        QTest::newRow("signed out") << 0 << QByteArray("USER") << QByteArray("png") << ok << ok << false
                                    << "SID_NOT_FOUND";
        QTest::newRow("another's user") << 1 << QByteArray("USER") << QByteArray("png") << ok << ok << true
                                        << "ACCESS_DENIED";
        QTest::newRow("another's group") << 2 << QByteArray("GROUP") << QByteArray("png") << ok << ok << true
                                         << "ACCESS_DENIED";
        QTest::newRow("the default group")
            << 3 << QByteArray("GROUP") << QByteArray("png") << ok << ok << true << "ACCESS_DENIED";
        QTest::newRow("too large") << 0 << QByteArray("USER") << QByteArray("png") << png(81, 81, 81921) << ok << true
                                   << "AVATAR_TOO_LARGE";
        // The bytes are no picture at all, so AVATAR_TOO_LARGE instead of INVALID_PARAMETERS shows
        // that size is judged before content. In base64 they make 533,336 characters.
        QTest::newRow("far too large, not decoded") << 0 << QByteArray("USER") << QByteArray("png")
                                                    << QByteArray(400000, 'x') << ok << true << "AVATAR_TOO_LARGE";
        QTest::newRow("content not its format")
            << 0 << QByteArray("USER") << QByteArray("jpeg") << ok << ok << true << "INVALID_PARAMETERS";
        QTest::newRow("bad thumbnail") << 0 << QByteArray("USER") << QByteArray("png") << ok << png(81, 80) << true
                                       << "INVALID_PARAMETERS";
        QTest::newRow("another kind") << 0 << QByteArray("CHATMESSAGE") << QByteArray("png") << ok << ok << true
                                      << "INVALID_PARAMETERS";
    }

    void putAvatarRefused()
    {
        QFETCH(int, who);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, thumbnail);
        QFETCH(bool, withSid);
        QFETCH(QString, status);
        const qint64 ids[] = {mAlice, mBob, mBobs, 0};
        const qint64 id = ids[who];
        const QString kind = QString::fromLatin1(type);
        // Alice already has uploads from the test before, so the version is compared with what it
        // was and not with 0.
        const qint32 before = mStore.avatarVersion(kind, id);
        // Built by hand because put() always adds the session, which the signed-out row must leave
        // out.
        QList<QPair<QByteArray, QByteArray>> params = {{"id", QByteArray::number(id)},
                                                       {"type", type},
                                                       {"format", format},
                                                       {"data", b64(data)},
                                                       {"thumbnail", b64(thumbnail)}};
        if (withSid)
            params.append({"sid", mSid.toLatin1()});
        const QDomDocument answer = run("putavatar", params);
        QCOMPARE(text(answer, QStringLiteral("status")), status);
        // A refusal must leave no trace: neither a me element, from which a client would take a
        // new version, nor a raised version in the store.
        QVERIFY(answer.documentElement().firstChildElement(QStringLiteral("me")).isNull());
        QCOMPARE(mStore.avatarVersion(kind, id), before);
    }
};

// Pictures are handled as bytes only, so an application without a GUI is enough. The moc include
// below is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSrvAvatars)
#include "tst_srvavatars.moc"
