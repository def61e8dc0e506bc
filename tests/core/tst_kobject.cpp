/*
 * Checks the base classes for items and objects through small concrete subclasses that fill in
 * their virtual methods. Item counts the thumbnails it is asked to create and the modifications
 * reported to it, so a slot can tell one call from two. MadeThumbnail has its picture from
 * construction on, which lets the framing be checked without loading a file. Most tables pair an
 * input with the exact text or size expected, including inputs outside the known range.
 */
#include "core/kobject.h"
#include "core/kthumbnail.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QSignalSpy>
#include <QTest>

namespace {

class Object : public KObject
{
public:
    explicit Object(EObjectType kind = USER)
        : KObject(kind, 7)
    { }
    // Answers at once with no data. The caller may pass null for pending, hence the test before
    // writing.
    QByteArray avatarData(bool *pending) override
    {
        if (pending)
            *pending = false;
        return {};
    }
};

// A thumbnail already made, holding a picture.
class MadeThumbnail : public KThumbnail
{
public:
    // Delivers the picture inside the constructor, so it is there before the item first asks for a
    // pixmap.
    MadeThumbnail(int mode, const QImage &picture)
        : KThumbnail(mode, QStringLiteral("*C:/x.png"))
    {
        TThumbnailPicture made;
        made.image = picture;
        setReceived(made);
    }
};

class Item : public KItem
{
public:
    Item()
        : KItem(1)
    { }
    QIcon icon() const override { return {}; }
    QString filePath() const override { return QStringLiteral("C:/x.png"); }
    // Without a picture the thumbnail stays empty, which is enough for the lifetime checks; with
    // one it is ready to be framed.
    KThumbnail *createThumbnail() override
    {
        ++made;
        return picture.isNull() ? new KThumbnail(mode, QStringLiteral("*C:/x.png")) : new MadeThumbnail(mode, picture);
    }
    // Counts the call in place of a signal, so no spy is needed.
    void emit_modified() override { ++modified; }
    int made = 0;
    int modified = 0;
    // createThumbnail reads mode and picture when the item first asks for its thumbnail, so set
    // both before that.
    int mode = 0;
    QImage picture;
};

} // namespace

class tst_KObject : public QObject
{
    Q_OBJECT
private slots:
    void kindNames_data();
    void kindNames();
    void busyAndNameSignals();
    void avatarVersion();
    void busyText_data();
    void busyText();
    void mimeTypeByExtension_data();
    void mimeTypeByExtension();
    void metaTypeNames_data();
    void metaTypeNames();
    void thumbnailLifetime();
    void thumbnailFramedByItsMode_data();
    void thumbnailFramedByItsMode();
    void itemDefaults();
};

void tst_KObject::kindNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::newRow("0") << 0 << "GROUP"
                       << "kobject/group";
    QTest::newRow("1") << 1 << "USER"
                       << "kobject/user";
    QTest::newRow("2") << 2 << "CHATMESSAGE"
                       << "kobject/chatmessage";
    QTest::newRow("3") << 3 << "BLOGTICKET"
                       << "kobject/blogticket";
    QTest::newRow("4") << 4 << "USERSET"
                       << "kobject/userset";
    QTest::newRow("5") << 5 << "UNKNOWN"
                       << "kobject/unknown";
    // A number outside the known kinds, above or below, gives an empty name but keeps the
    // "kobject/" prefix.
    QTest::newRow("6") << 6 << ""
                       << "kobject/";
    QTest::newRow("-1") << -1 << ""
                        << "kobject/";
}

void tst_KObject::kindNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QCOMPARE(KObject::kindName(kind), name);
    QCOMPARE(KObject::kindMimeType(kind), mime);
    // Only 0 to 5 are real kinds, so the cast is limited to them; the static functions above take
    // any number.
    if (kind >= 0 && kind <= 5)
        QCOMPARE(Object(static_cast<KObject::EObjectType>(kind)).mimeType(), mime);
}

void tst_KObject::busyAndNameSignals()
{
    Object o;
    QSignalSpy actions(&o, &KItem::actionsChanged);
    QSignalSpy modified(&o, &KObject::modified);
    o.clearBusy(); // not busy: nothing
    // Zero is the state it already has, so this is no change either.
    o.setBusy(0);
    QCOMPARE(actions.count() + modified.count(), 0);
    o.setBusy(3);
    QVERIFY(o.isBusy());
    QCOMPARE(o.busyState(), 3);
    // Setting the same state again is silent: the counts stay at one.
    o.setBusy(3);
    QCOMPARE(actions.count(), 1);
    QCOMPARE(modified.count(), 1);
    // The signal carries the object as a KItem pointer; the cast gives both sides of the
    // comparison the same type.
    QCOMPARE(actions.at(0).at(0).value<KItem *>(), static_cast<KItem *>(&o));
    o.clearBusy();
    QCOMPARE(actions.count(), 2);
    QCOMPARE(modified.count(), 2);
    o.setName(QStringLiteral("n"));
    o.setName(QStringLiteral("n"));
    // Two from setting and clearing busy, plus one for the first setName; the repeated name adds
    // nothing.
    QCOMPARE(modified.count(), 3);
    QCOMPARE(o.name(), QStringLiteral("n"));
    QCOMPARE(o.title(), QStringLiteral("n"));
}

void tst_KObject::avatarVersion()
{
    Object o;
    QStringList order;
    // All three signals append to one list, because separate spies would give the counts but not
    // the order between them.
    connect(&o, &KObject::avatarVersionChanged, this, [&](qint32 v) { order << QStringLiteral("version:%1").arg(v); });
    connect(&o, &KObject::modified, this, [&] { order << QStringLiteral("modified"); });
    connect(&o, &KObject::avatarDataChanged, this, [&] { order << QStringLiteral("data"); });
    o.setAvatarVersion(0);
    o.setAvatarVersion(4);
    o.setAvatarVersion(4);
    // Setting 0 on a new object and repeating 4 change nothing, so one round remains: the version
    // first, then modified, then the data.
    QCOMPARE(order, (QStringList{"version:4", "modified", "data"}));
}

void tst_KObject::busyText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("deleting") << 2 << "Deleting...";
    QTest::newRow("renaming") << 3 << "Renaming...";
    QTest::newRow("profile") << 4 << "Updating profile...";
    // States without a text of their own, 0 among them, share the general one.
    QTest::newRow("other") << 1 << "Updating...";
    QTest::newRow("none") << 0 << "Updating...";
}

void tst_KObject::busyText()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(KObject::busyText(state), text);
}

void tst_KObject::mimeTypeByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::newRow("no dot") << "README"
                            << "";
    QTest::newRow("ends with a dot") << "archive."
                                     << "";
    QTest::newRow("plain") << "photo.png"
                           << "image/png";
    QTest::newRow("capitals") << "PHOTO.PNG"
                              << "image/png";
    QTest::newRow("last dot counts") << "a.png.txt"
                                     << "text/plain";
    // An unknown extension gives an empty type, not a generic one.
    QTest::newRow("unknown extension") << "x.zzqqyy"
                                       << "";
}

void tst_KObject::mimeTypeByExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, mime);
    Item item;
    // The type comes from the object name, not from filePath(), which ends in ".png" for every
    // row.
    item.setObjectName(name);
    QCOMPARE(item.mimeType(), mime);
}

void tst_KObject::metaTypeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("item") << QByteArray("KItemStar");
    QTest::newRow("object") << QByteArray("KObjectStar");
}

void tst_KObject::metaTypeNames()
{
    QFETCH(QByteArray, name);
    // Looks the type up by its registered name, which is not the C++ spelling; an unregistered
    // name gives an invalid type.
    const QMetaType type = QMetaType::fromName(name);
    QVERIFY(type.isValid());
    // With this flag QVariant can treat the stored pointer as a QObject pointer.
    QCOMPARE(type.flags() & QMetaType::PointerToQObject, QMetaType::PointerToQObject);
}

void tst_KObject::thumbnailLifetime()
{
    Item plain;
    QVERIFY(!plain.thumbnail());
    QVERIFY(plain.thumbnailPixmap().isNull());
    // An item not marked as having a thumbnail does not even try to create one.
    QCOMPARE(plain.made, 0);

    Item item;
    item.setHasThumbnail(true);
    KThumbnail *thumb = item.thumbnail();
    QVERIFY(thumb);
    // The second request returns the same object, so made stays at 1.
    QCOMPARE(item.thumbnail(), thumb);
    QCOMPARE(item.made, 1);
    QCOMPARE(item.modified, 1);
    // A state change in the thumbnail reaches the item as a modification of its own.
    emit thumb->stateChanged();
    QCOMPARE(item.modified, 2);
    // The thumbnail's owner deletes it: the item forgets it and makes a new one later.
    delete thumb;
    QCOMPARE(item.modified, 3);
    QVERIFY(item.thumbnail());
    QCOMPARE(item.made, 2);
}

void tst_KObject::thumbnailFramedByItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // An invalid colour stands for a corner that only has to differ from the picture's red.
    QTest::addColumn<QColor>("corner");
    const QColor red(Qt::red);
    // Plain: a wide picture is cropped to the square, not shrunk to a strip; a small one
    // is not enlarged.
    QTest::newRow("plain, wide") << 0 << QSize(200, 100) << QSize(81, 81) << red;
    QTest::newRow("plain, small") << 0 << QSize(40, 30) << QSize(40, 30) << red;
    // A photo frame around the picture, within the square.
    QTest::newRow("photo frame") << 1 << QSize(200, 100) << QSize(81, 44) << QColor(140, 140, 140);
    // A tile with rounded corners, whatever the picture's shape.
    QTest::newRow("tile") << 2 << QSize(200, 100) << QSize(81, 81) << QColor();
}

void tst_KObject::thumbnailFramedByItsMode()
{
    QFETCH(int, mode);
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QFETCH(QColor, corner);
    Item item;
    item.mode = mode;
    item.picture = QImage(picture, QImage::Format_ARGB32);
    // A QImage made from a size and a format starts with undefined pixels, so it has to be filled.
    item.picture.fill(Qt::red);
    item.setHasThumbnail(true);
    const QImage image = item.thumbnailPixmap().toImage();
    QCOMPARE(image.size(), shown);
    // Cropping and framing change the edges only; the middle stays red in every row.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    if (corner.isValid())
        QCOMPARE(image.pixelColor(0, 0), corner);
    else
        QVERIFY(image.pixelColor(0, 0) != QColor(Qt::red));
}

void tst_KObject::itemDefaults()
{
    Item item;
    QVERIFY(item.actions().isEmpty());
    QVERIFY(!item.hasAction(0));
    // An action the item does not have is refused with false, even without a second argument to
    // work on.
    QVERIFY(!item.execAction(1, nullptr));
    QCOMPARE(item.thumbnailKey(), item.filePath());
    item.setId(9);
    QCOMPARE(item.id(), 9);
    Object o;
    QVERIFY(!o.isRenamable());
    QVERIFY(!o.isMine());
    QVERIFY(o.filePath().isEmpty());
    QVERIFY(o.subTitle().isEmpty());
    QVERIFY(o.statusText().isEmpty());
    QVERIFY(o.icon().isNull());
    o.requestUpdate(); // no signed-in network: nothing to queue, and no crash
}

// The thumbnail slots build pixmaps, which need a GUI application object to exist first.
QTEST_MAIN(tst_KObject)
#include "tst_kobject.moc"
