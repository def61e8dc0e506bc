/*
 * Runs the chat's picture handling with real widgets and documents, while a scripted peer plays
 * Bob's end of the connection and records the raw messages it gets. init() sets up folder,
 * services, network and connection in that order and opens the chat, since the tests need the
 * network's picture cache and shortcut table. A test typically puts a picture into the cache,
 * brings it into an edit or a dialog, and reads back the document, the table or what Bob received.
 * Work that finishes later is waited for with TestWait::spin(), and cleanup() takes things down
 * from the windows towards the network.
 */
#include "chat/kchatmessage.h"
#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ktextdocument.h"
#include "chat/ui/wchatshortcut.h"
#include "chat/ui/wchatshortcuts.h"
#include "chat/ui/wchattextedit.h"
#include "chat/ui/wchattextinput.h"
#include "chat/ui/wsmileybutton.h"
#include "core/kobject.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testimages.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "wirebytes.h"

#include <QApplication>
#include <QDataStream>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

using namespace WireBytes;
using namespace ShareContacts::BobInFriends;

namespace {

// This number appears in the names of my own pictures: the first one added is expected as
// stil_3_1_1.png. Bob's pictures are named stil_9_2_..., so the two never share a name.
constexpr quint32 kInstall = 3;

// The chat's text edit with its drop handling open to the test.
class DropEdit : public WChatTextEdit
{
public:
    // false makes this the edit one types in. The tests pass true for the view of received
    // messages, which leaves typed sequences as they are.
    DropEdit()
        : WChatTextEdit(false)
    { }
    using WChatTextEdit::canInsertFromMimeData;
    using WChatTextEdit::insertFromMimeData;
};

// Gives null when the edit holds some other kind of document; the tests use the result as a
// KTextDocument without converting it again.
KTextDocument *documentOf(QTextEdit &edit)
{
    return qobject_cast<KTextDocument *>(edit.document());
}

// Every picture of a document: its name and size, in the order they stand.
struct TPicture
{
    QString name;
    QSize size;
    // Needed by QCOMPARE on lists of pictures. The name alone would not do, since several tests
    // check the size a picture is laid out with.
    bool operator==(const TPicture &o) const { return name == o.name && size == o.size; }
};
QList<TPicture> picturesOf(QTextDocument *document)
{
    QList<TPicture> pictures;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto f = block.begin(); !f.atEnd(); ++f) {
            const QTextCharFormat format = f.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // Qt joins neighbouring characters of equal format into one fragment. The same picture
            // inserted twice in a row is one fragment of length 2, and must count as two pictures.
            for (int i = 0; i < f.fragment().length(); ++i)
                pictures.append({image.name(), QSize(int(image.width()), int(image.height()))});
        }
    }
    return pictures;
}

// Asks the other side for a picture from the given byte onwards; offset 0 asks for it from the
// start.
QByteArray request(const QString &name, qint32 offset)
{
    return i16(0x901) + utf16(name) + i32(offset);
}

// Answers such a request: the size of the whole picture, where this piece begins, then the piece
// with its own length. That length has 16 bits, so a piece must stay below 65536 bytes. The tests
// send a picture as a single piece, with total equal to the piece's size and offset 0.
QByteArray chunk(const QString &name, qint32 total, qint32 offset, const QByteArray &bytes)
{
    return i16(0x902) + utf16(name) + i32(total) + i32(offset) + u16(quint16(bytes.size())) + bytes;
}

// Asks the document the way the layout does, so this is more than a passive read: the tests call
// it to get an animation going before they count movies, or while a picture is still on its way. A
// resource that is no image gives a null QImage.
QImage loaded(QTextDocument *document, const QString &name)
{
    return document->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
}

} // namespace

// The specialisation has to stand in QTest's own namespace and before the first comparison that
// uses it. With it a failed comparison prints name and size, such as "x.png 8x8".
QT_BEGIN_NAMESPACE
namespace QTest {
template <> inline char *toString(const TPicture &p)
{
    // QTest frees the text with delete[], which matches qstrdup(); a pointer into the temporary
    // byte array would dangle.
    return qstrdup(
        QStringLiteral("%1 %2x%3").arg(p.name).arg(p.size.width()).arg(p.size.height()).toUtf8().constData());
}
} // namespace QTest
QT_END_NAMESPACE

// Pictures in chat over a signed-in network with Bob, a scripted contact on loopback: the
// document that tracks and animates them, the edit's drops, pastes and context menu, the
// smiley button and pop-up, and the two shortcut dialogs.
class tst_WPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void animationSharedByCopies();
    void positionsShiftAndDrop();
    void pasteOfSeveralParagraphsRegistersEveryPicture();
    void typedSequenceReplacedAndUndone();
    void contactsPictureFetchedIntoTheView();
    void drops();
    void pastedImages();
    void draggedUsersBecomeLinks();
    void contextMenuShortcutEntry_data();
    void contextMenuShortcutEntry();
    void cellIcons_data();
    void cellIcons();
    void smileyPlacement_data();
    void smileyPlacement();
    void smileyMenuListsEachPictureOnce();
    void smileyMenuOfAnEmptyTable();
    void smileyChosenLandsInTheInput();
    void shortcutsRename_data();
    void shortcutsRename();
    void shortcutsAddDeleteAndPreview();
    void shortcutDialog_data();
    void shortcutDialog();
    void contactsPictureCopiedIntoMine();

private:
    KNetwork *network() const { return mFix->network(); }
    KNetworkCache *cache() const { return network()->cache(); }
    KChatShortcuts *table() const { return network()->chat()->shortcuts(); }
    KUserAccepted *bob() const { return static_cast<KUserAccepted *>(network()->users()->userById(2)); }
    // A picture of Bob's that the cache holds, as if fetched.
    QString bobsPicture(const QByteArray &bytes);
    QString shortcutsFile() const { return table()->shortcutsFilePath(); }
    // The viewport point of a document position of the edit.
    static QPoint pointOf(QTextEdit &edit, int position);

    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    std::unique_ptr<QTemporaryDir> mDisk;
    std::unique_ptr<PeerHandOver> mHandOver;
    // Unlike the other members this one lives through all the tests: cleanup() only aborts its
    // connection and init() connects it again.
    ScriptedPeer mBob;
};

void tst_WPictures::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_WPictures::init()
{
    mDisk = std::make_unique<QTemporaryDir>();
    mApp = std::make_unique<TestMainServices>();
    mApp->dataDir = mDisk->path();
    mApp->install = kInstall;
    // The services come first, with data folder and install number already set, so both are in
    // place while the network is being built. The services learn of the network right afterwards.
    mFix = std::make_unique<UsersFixture>(ShareContacts::kMe, kGroups);
    mApp->net = network();
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    network()->chat()->networkOpened();
    // The tests use table() without checking it, so init() stops here if opening the chat gave no
    // table.
    QVERIFY(table());
    QVERIFY(ShareContacts::connect(*mFix, *mHandOver, mBob, kBob, 2, QStringLiteral("127.0.0.1")));
    // Messages from the connecting phase are dropped, so that later counts, such as the one
    // picture request, hold only what the test itself caused.
    mBob.clearReceived();
}

void tst_WPictures::cleanup()
{
    // Windows still open, because the test left them or stopped at a failed check, go before the
    // network whose pictures and shortcuts they show.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<WDialog *>(w) || qobject_cast<WSmileyMenu *>(w) || qobject_cast<WError *>(w))
            delete w;
    }
    mBob.abort();
    network()->chat()->networkClosed();
    // The hand-over was made for this network, so it is released before the fixture that owns it.
    mHandOver.reset();
    mFix.reset();
    mApp.reset();
    mDisk.reset();
    QSettings().clear();
    // Closed dialogs and pop-ups may still be waiting for their deferred deletion. Carrying it out
    // here keeps them from turning up among the top-level windows the next test searches.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Bob sends the picture unasked, and the cache takes it. The bytes must fit into one chunk. When
// they do not arrive in time the result is an empty name, which callers can check.
QString tst_WPictures::bobsPicture(const QByteArray &bytes)
{
    // The counter runs on through the whole program, so two calls never hand out the same name,
    // even in different tests.
    static int n = 0;
    const QString name = QStringLiteral("/ressources/stil_9_2_%1.png").arg(++n);
    if (!cache()->ressource(name).isEmpty())
        return name;
    mBob.send(chunk(name, qint32(bytes.size()), 0, bytes));
    if (!TestWait::spin([&] { return !cache()->ressource(name).isEmpty(); }))
        return QString();
    return name;
}

// Finds the point from the caret positions before and after the character. With carets at x 20 and
// 40 it gives 20 + 20 / 4 = 25, well inside the character. At the end of the text, or where the
// next caret is further left on a new line, qMax() still moves one pixel to the right.
QPoint tst_WPictures::pointOf(QTextEdit &edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    // A quarter into the character after the position.
    const QRect at = edit.cursorRect(cursor);
    cursor.movePosition(QTextCursor::NextCharacter);
    const QRect next = edit.cursorRect(cursor);
    return QPoint(at.left() + qMax(1, (next.left() - at.left()) / 4), at.center().y());
}

// Copies of an animated picture share one QMovie, which must live exactly as long as the document
// holds at least one of them. The test follows it from the first load to the last deletion.
void tst_WPictures::animationSharedByCopies()
{
    const QString anim = cache()->addRessource(TestImages::animatedGif(QSize(8, 8), 2, 3000));
    QVERIFY(KNetworkCache::isAnimation(anim));
    WChatTextEdit edit(false);
    KTextDocument *doc = documentOf(edit);
    QVERIFY(doc && doc->detectsShortcuts());
    edit.insertImage(anim);
    edit.insertPlainText(QStringLiteral("x"));
    edit.insertImage(anim);
    QCOMPARE(picturesOf(doc), (QList<TPicture>{{anim, QSize(8, 8)}, {anim, QSize(8, 8)}}));
    // The picture, "x" and the picture again take one position each, hence 0 and 2.
    QCOMPARE(doc->positions(anim), (QList<int>{0, 2}));

    QVERIFY(!loaded(doc, anim).isNull());
    QVERIFY(!loaded(doc, anim).isNull());
    // Two copies and two loads must still make a single movie.
    QCOMPARE(doc->movieCount(), 1);
    QMovie *movie = doc->movie(anim);
    QVERIFY(movie);
    QCOMPARE(movie->state(), QMovie::Running);
    // Frames come and go without moving anything.
    QSignalSpy frames(movie, &QMovie::frameChanged);
    QVERIFY(TestWait::spin([&] { return frames.count() >= 2; }));
    QCOMPARE(doc->positions(anim), (QList<int>{0, 2}));

    // One copy deleted: the other keeps the animation.
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Removing position 0 moves the second copy from 2 to 1.
    QCOMPARE(doc->positions(anim), QList<int>{1});
    // The very same object goes on running; a new movie would begin again at the first frame.
    QCOMPARE(doc->movie(anim), movie);
    // The last one: gone.
    QPointer<QMovie> watched(movie);
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(doc->positions(anim), QList<int>{});
    QCOMPARE(doc->movieCount(), 0);
    QVERIFY(watched.isNull());

    // Emptying the document stops every animation too.
    edit.insertImage(anim);
    loaded(doc, anim);
    QCOMPARE(doc->movieCount(), 1);
    edit.clear();
    QCOMPARE(doc->movieCount(), 0);
    QCOMPARE(doc->pictureNames(), QStringList{});
}

// The document keeps a list of positions for each picture and must correct it on every edit. The
// steps cover text removed before a picture, a picture inside the removed range, and text inserted
// in front.
void tst_WPictures::positionsShiftAndDrop()
{
    const QString a = cache()->addRessource(TestImages::png(Qt::red, 10));
    const QString b = cache()->addRessource(TestImages::png(Qt::blue, 12));
    WChatTextEdit edit(false);
    KTextDocument *doc = documentOf(edit);
    edit.insertPlainText(QStringLiteral("abc"));
    edit.insertImage(a);
    edit.insertPlainText(QStringLiteral("def"));
    edit.insertImage(b);
    // "abc" takes 0 to 2, picture a stands at 3, "def" takes 4 to 6 and picture b stands at 7.
    QCOMPARE(doc->positions(a), QList<int>{3});
    QCOMPARE(doc->positions(b), QList<int>{7});

    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(doc->positions(a), QList<int>{2});
    QCOMPARE(doc->positions(b), QList<int>{6});
    // A range holding a's picture: dropped, b moves back.
    cursor.setPosition(1);
    // The text is now "bc", a, "def", b. Positions 1 to 3 hold "c", a and "d", so "b" and "ef"
    // remain and b's picture moves from 6 to 3.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(doc->positions(a), QList<int>{});
    QCOMPARE(doc->positions(b), QList<int>{3});
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("zz"));
    QCOMPARE(doc->positions(b), QList<int>{5});
    // An inserted picture is this one character in the text, so the check ties the tracked number
    // to what really stands there.
    QCOMPARE(doc->characterAt(5), QChar(QChar::ObjectReplacementCharacter));
    QCOMPARE(doc->pictureNames(), QStringList{b});
}

// A paste reaches the document as one change over several blocks. Pictures in later paragraphs
// must be registered too, not only those where the change begins.
void tst_WPictures::pasteOfSeveralParagraphsRegistersEveryPicture()
{
    const QString a = cache()->addRessource(TestImages::png(Qt::red, 10));
    const QString b = cache()->addRessource(TestImages::png(Qt::blue, 12));
    DropEdit edit;
    KTextDocument *doc = documentOf(edit);
    edit.insertPlainText(QStringLiteral("before "));
    QMimeData html;
    html.setHtml(QStringLiteral("<p>one <img src=\"%1\"></p><p>two <img src=\"%2\"> <img src=\"%1\"></p><p>three</p>")
                     .arg(a, b));
    edit.insertFromMimeData(&html);
    const QList<int> at = doc->positions(a);
    QCOMPARE(at.size(), 2);
    QCOMPARE(doc->positions(b).size(), 1);
    for (int p : at + doc->positions(b))
        QCOMPARE(doc->characterAt(p), QChar(QChar::ObjectReplacementCharacter));
    // The first and last position of a lie in different paragraphs, which shows that the search
    // went beyond the first block.
    QVERIFY(doc->findBlock(at.first()).blockNumber() != doc->findBlock(at.last()).blockNumber());
}

// Typed text goes through real key events. The replacement is waited for, since it need not happen
// within the last key press.
void tst_WPictures::typedSequenceReplacedAndUndone()
{
    WChatTextEdit edit(false);
    KTextDocument *doc = documentOf(edit);
    QTest::keyClicks(&edit, QStringLiteral("a :)"));
    QVERIFY(TestWait::spin([&] { return !picturesOf(doc).isEmpty(); }));
    // The sequence ":)" becomes a built-in picture from the program's resources, so neither the
    // cache nor Bob is involved.
    QCOMPARE(picturesOf(doc), (QList<TPicture>{{QStringLiteral(":/smileys/happy.png"), QSize(16, 16)}}));
    QCOMPARE(edit.toPlainText(), QStringLiteral("a ") + QChar(QChar::ObjectReplacementCharacter));
    // One undo gives the typed sequence back; redo brings the picture again.
    edit.undo();
    QCOMPARE(picturesOf(doc), QList<TPicture>{});
    QCOMPARE(edit.toPlainText(), QStringLiteral("a :)"));
    edit.redo();
    QCOMPARE(picturesOf(doc).size(), 1);

    // The view shows what others wrote as it came.
    WChatTextEdit view(true);
    QVERIFY(!documentOf(view)->detectsShortcuts());
    QTextCursor(view.document()).insertText(QStringLiteral(":)"));
    // Gives a late replacement the chance to happen; without the wait the check could pass too
    // early.
    QTest::qWait(20);
    QCOMPARE(view.toPlainText(), QStringLiteral(":)"));
}

// Follows a picture that is not in the cache from the placeholder over the request to the finished
// layout. Bob's answer is held back until the placeholder and the request have been checked.
void tst_WPictures::contactsPictureFetchedIntoTheView()
{
    // This number stays clear of the names from bobsPicture(), which count up from 1.
    const QString name = QStringLiteral("/ressources/stil_9_2_77.png");
    WChatTextEdit view(true);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::unique_ptr<KChatMessage> message(
        KChatMessage::createFromUser(bob(), QStringLiteral("<p>look <img src=\"%1\"></p>").arg(name)));
    view.addMessage(message.get());
    // Messages are queued and reach the document later, so the picture cannot be looked for before
    // the queue is empty.
    QVERIFY(TestWait::spin([&] { return view.queuedCount() == 0; }));
    // Drawn while it comes: one grey pixel, and Bob is asked for it.
    QCOMPARE(loaded(view.document(), name).size(), QSize(1, 1));
    QCOMPARE(loaded(view.document(), name).pixelColor(0, 0), QColor(Qt::gray));
    QVERIFY(!mBob.waitFor(0x901).isEmpty());
    // The picture was asked for more than once while it was missing, by the layout and by
    // loaded(), yet only one request may go out.
    QCOMPARE(mBob.countOf(0x901), 1);
    QVERIFY(mBob.received().contains(padded(request(name, 0))));

    const QByteArray picture = TestImages::png(Qt::darkGreen, 40);
    mBob.send(chunk(name, qint32(picture.size()), 0, picture));
    QVERIFY(TestWait::spin([&] { return loaded(view.document(), name).size() == QSize(40, 40); }));
    // The line is laid out again with the picture's size.
    QVERIFY(TestWait::spin([&] { return view.document()->size().height() >= 40; }));
    // The arrival makes the document load the picture again; this must be served from the cache
    // without a second request.
    QCOMPARE(mBob.countOf(0x901), 1);
}

// One drop carries three files that must be treated differently: a picture, a file inside a shared
// folder and a file that is neither. What decides is the content and the place of a file, so all
// three come as plain local addresses.
void tst_WPictures::drops()
{
    // My folder "Docs" is shared.
    QTemporaryDir tree;
    const QString docs = tree.filePath(QStringLiteral("Docs"));
    QVERIFY(QDir().mkpath(docs));
    QFile shared(docs + QStringLiteral("/notes.txt"));
    QVERIFY(shared.open(QIODevice::WriteOnly) && shared.write("notes") == 5);
    shared.close();
    QDomDocument xml;
    xml.setContent(QStringLiteral("<sharedfolder><name>Docs</name><source>%1</source><access>1</access>"
                                  "<forallgroups>1</forallgroups></sharedfolder>")
                       .arg(docs.toHtmlEscaped()));
    // The folder starts reading its files by itself and reports later. The spy is attached before
    // the event loop runs again, so the signal is not missed, and only a folder that has been read
    // can offer notes.txt as an item.
    auto *folder = new KSharedFolderMe(xml.documentElement());
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    QVERIFY(read.wait(TestWait::ceiling()));
    network()->me()->share()->addChild(folder);

    QFile wide(tree.filePath(QStringLiteral("wide.png")));
    QVERIFY(wide.open(QIODevice::WriteOnly));
    // Twice as wide as the expected 256 pixels, so it has to be scaled: 512 x 256 becomes 256 x
    // 128 with the proportions kept.
    wide.write(TestImages::encode(TestImages::noise(QSize(512, 256)), "PNG"));
    wide.close();
    QFile other(tree.filePath(QStringLiteral("other.bin")));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("not a picture") > 0);
    other.close();

    DropEdit edit;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(wide.fileName()), QUrl::fromLocalFile(shared.fileName()),
                   QUrl::fromLocalFile(other.fileName())});
    QVERIFY(edit.canInsertFromMimeData(&files));
    edit.insertFromMimeData(&files);
    // The picture became mine and stands scaled; the shared file is a link to its item,
    // the other file its name between blanks.
    QCOMPARE(picturesOf(edit.document()),
             (QList<TPicture>{{QStringLiteral("/ressources/stil_3_1_1.png"), {256, 128}}}));
    // The cached bytes themselves have the smaller size; the picture is not merely displayed
    // smaller.
    QCOMPARE(QImage::fromData(cache()->ressource(QStringLiteral("/ressources/stil_3_1_1.png"))).size(),
             QSize(256, 128));
    const QString html = edit.toHtml();
    QVERIFY2(html.contains(QLatin1String("href=\"tessaloom://alice/Docs/notes.txt\""), Qt::CaseInsensitive),
             qPrintable(html));
    QVERIFY(edit.toPlainText().endsWith(QLatin1Char(' ') + QDir::toNativeSeparators(other.fileName()) + u' '));

    // A web address dropped with a second line: the first line is the link's whole address
    // (Qt reads each line of the list as an address of its own).
    edit.clear();
    QMimeData web;
    web.setData(QStringLiteral("text/uri-list"), "https://a.example/one\r\nhttps://b.example/two\r\n");
    edit.insertFromMimeData(&web);
    QVERIFY(edit.toHtml().contains(QLatin1String("href=\"https://a.example/one\"")));
    // "%0A" is an encoded line break. It would show up here if both lines had been taken as one
    // address.
    QVERIFY(!edit.toHtml().contains(QLatin1String("one%0A")));
    QVERIFY(edit.toHtml().contains(QLatin1String("href=\"https://b.example/two\"")));
}

// Image data without a file takes the same path into the cache as a dropped picture. At 30 x 20 it
// is kept in its own size.
void tst_WPictures::pastedImages()
{
    DropEdit edit;
    QMimeData image;
    image.setImageData(TestImages::noise(QSize(30, 20)));
    QVERIFY(edit.canInsertFromMimeData(&image));
    edit.insertFromMimeData(&image);
    QCOMPARE(picturesOf(edit.document()), (QList<TPicture>{{QStringLiteral("/ressources/stil_3_1_1.png"), {30, 20}}}));
    // Refused where pictures are not taken (the blog and comment editors): nothing added.
    edit.clear();
    edit.setAcceptImages(false);
    QVERIFY(!edit.canInsertFromMimeData(&image));
    // Called although the edit has just refused the data, since a caller need not ask first; the
    // insertion has to refuse on its own.
    edit.insertFromMimeData(&image);
    QCOMPARE(picturesOf(edit.document()), QList<TPicture>{});
    // The first paste used number 1, so 2 is next. A 3 here would mean that the refused paste had
    // still stored its picture.
    QCOMPARE(cache()->nextId(), 2);
}

// Users are dragged as a binary stream of numbers under a mime type of their own. Each link's
// address is built from the user's name, found through the user list, as the stream carries no
// names.
void tst_WPictures::draggedUsersBecomeLinks()
{
    DropEdit edit;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(2) << qint32(4) << qint32(99) << qint32(4) << qint32(1) << qint32(-1);
    QMimeData users;
    users.setData(KObject::kindMimeType(KObject::USER), bytes);
    QVERIFY(edit.canInsertFromMimeData(&users));
    edit.insertFromMimeData(&users);
    const QString html = edit.toHtml();
    QVERIFY(html.contains(QLatin1String("href=\"tessaloom://Bob\"")));
    QVERIFY(html.contains(QLatin1String("href=\"tessaloom://Alice\"")));
    // The stream holds more than the two users, so the count shows that nothing else in it became
    // a link.
    QCOMPARE(html.count(QLatin1String("href=")), 2);
}

// An empty entry means that neither of the two menu texts may appear.
void tst_WPictures::contextMenuShortcutEntry_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("entry");
    QTest::newRow("a contact's picture") << "bob"
                                         << "Create new shortcut...";
    QTest::newRow("a picture of mine with a sequence") << "mine bound"
                                                       << "modify shortcut...";
    QTest::newRow("a picture of mine without one") << "mine"
                                                   << "Create new shortcut...";
    QTest::newRow("a built-in smiley") << "smiley"
                                       << "";
    QTest::newRow("a picture still coming") << "coming"
                                            << "";
    QTest::newRow("plain text") << "text"
                                << "";
}

// Builds the same short line in each case, "ab" followed by a picture or a letter, and opens the
// menu over that third character. The menu must then judge by the picture's name and by whether
// the shortcut table knows it.
void tst_WPictures::contextMenuShortcutEntry()
{
    QFETCH(QString, which);
    QFETCH(QString, entry);
    QString picture;
    if (which == "bob") {
        // Needs the cache to hold the picture, which sets this case apart from "coming", where
        // nobody ever sends it.
        picture = bobsPicture(TestImages::png(Qt::green, 20));
    } else if (which.startsWith("mine")) {
        picture = cache()->addRessource(TestImages::png(Qt::red, 20));
        if (which == "mine bound")
            table()->addShortcut(QStringLiteral("red"), picture, QSize(20, 20));
    } else if (which == "smiley") {
        picture = QStringLiteral(":/smileys/heart.png");
    } else if (which == "coming") {
        picture = QStringLiteral("/ressources/stil_9_2_999.png");
    }
    WChatTextEdit view(true);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTextCursor cursor(view.document());
    cursor.insertText(QStringLiteral("ab"));
    if (!picture.isEmpty()) {
        QTextImageFormat image;
        image.setName(picture);
        // The size is given by hand, so that a picture not yet loaded still takes up 20 pixels and
        // can be hit by pointOf().
        image.setWidth(20);
        image.setHeight(20);
        cursor.insertImage(image);
    } else {
        cursor.insertText(QStringLiteral("c"));
    }
    // Position 2 is the character right after "ab". The menu belongs to the caller, hence the
    // unique_ptr.
    std::unique_ptr<QMenu> menu(view.createContextMenu(pointOf(view, 2)));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    const QStringList entries = {QStringLiteral("Create new shortcut..."), QStringLiteral("modify shortcut...")};
    QStringList found;
    for (const QString &t : texts) {
        if (entries.contains(t))
            found << t;
    }
    // Both texts are searched for and the whole list is compared, so a menu that offers both
    // entries fails as well.
    QCOMPARE(found, entry.isEmpty() ? QStringList() : QStringList{entry});
    if (entry.isEmpty())
        return;
    // The entry opens the dialog for that picture, without blocking.
    QAction *action = menu->actions().at(int(texts.indexOf(entry)));
    action->trigger();
    WChatShortcut *dialog = nullptr;
    // The dialog belongs to nobody the test knows, so it is looked for among the top-level windows
    // until it is visible.
    QVERIFY(TestWait::spin([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<WChatShortcut *>(w))
                dialog = d;
        }
        return dialog && dialog->isVisible();
    }));
    QCOMPARE(dialog->picture(), picture);
    // A bound picture opens with its present sequence, any other with an empty field.
    QCOMPARE(dialog->sequenceEdit()->text(), which == "mine bound" ? QStringLiteral("red") : QString());
    dialog->close();
}

// Pictures are shrunk to fit but never enlarged, keep their proportions and are centred. For 48x24
// in 24 the height becomes 12, and (24 - 12) / 2 = 6 rows stay free above it.
void tst_WPictures::cellIcons_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("side");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("16x16 in 24, unscaled, centred") << QSize(16, 16) << 24 << QRect(4, 4, 16, 16);
    QTest::newRow("24x24 in 24") << QSize(24, 24) << 24 << QRect(0, 0, 24, 24);
    QTest::newRow("48x24 in 24, to 24x12") << QSize(48, 24) << 24 << QRect(0, 6, 24, 12);
    QTest::newRow("16x16 in 32, unscaled, centred") << QSize(16, 16) << 32 << QRect(8, 8, 16, 16);
    QTest::newRow("64x32 in 32, to 32x16") << QSize(64, 32) << 32 << QRect(0, 8, 32, 16);
    QTest::newRow("20x40 in 24, to 12x24") << QSize(20, 40) << 24 << QRect(6, 0, 12, 24);
}

// The area actually covered is measured from the pixels of the icon, as the bounding box of
// everything clearly red.
void tst_WPictures::cellIcons()
{
    QFETCH(QSize, source);
    QFETCH(int, side);
    QFETCH(QRect, drawn);
    // A red picture with a white hole in its middle.
    QImage picture(source, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setPixelColor(source.width() / 2, source.height() / 2, Qt::white);
    picture.setPixelColor(source.width() / 2 - 1, source.height() / 2, Qt::white);
    const QImage icon = WChatShortcuts::cellIcon(picture, side, QColor(240, 240, 240)).toImage();
    QCOMPARE(icon.size(), QSize(side, side));
    QRect red;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Scaling blends the red with the white pixels and with the surroundings, so the test
            // asks for nearly pure red instead of an exact colour.
            if (c.alpha() == 255 && c.red() > 200 && c.green() < 60)
                red |= QRect(x, y, 1, 1);
        }
    }
    QCOMPARE(red, drawn);
    // The right-hand side is true for each row: the corner belongs either to the picture or to the
    // base colour, and is opaque both ways.
    QCOMPARE(icon.pixelColor(0, 0).alpha() == 255, drawn.topLeft() == QPoint(0, 0) || !drawn.contains(0, 0));
    // White shows through where the picture is drawn as it is; the base colour stays.
    if (drawn.size() == source)
        QCOMPARE(icon.pixelColor(drawn.topLeft() + QPoint(source.width() / 2, source.height() / 2)).alpha(), 0);
    // A picture that does not reach the corner leaves the given background there.
    if (!drawn.contains(0, 0))
        QCOMPARE(icon.pixelColor(0, 0), QColor(240, 240, 240));
}

void tst_WPictures::smileyPlacement_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("placed");
    const QRect available(0, 0, 1000, 700);
    Q_UNUSED(available);
    // The pop-up is 200 x 150.
    QTest::newRow("room below: just under the button") << QRect(100, 100, 30, 20) << QPoint(100, 120);
    // Below, 560 + 20 + 150 = 730 would pass the bottom at 700, so it goes above: 560 - 150 = 410,
    // less a gap of 2, is 408.
    QTest::newRow("near the bottom: above the button") << QRect(100, 560, 30, 20) << QPoint(100, 408);
    // From 900 a width of 200 would end at 1100. It is pushed back to 1000 - 200 - 4 = 796,
    // leaving the same 4 pixels as on the left.
    QTest::newRow("near the right: pushed left") << QRect(900, 100, 30, 20) << QPoint(796, 120);
    QTest::newRow("at the left: never within 4 pixels") << QRect(-20, 100, 30, 20) << QPoint(4, 120);
}

void tst_WPictures::smileyPlacement()
{
    QFETCH(QRect, button);
    QFETCH(QPoint, placed);
    QCOMPARE(WSmileyMenu::placement(button, QSize(200, 150), QRect(0, 0, 1000, 700)), placed);
}

// Goes through the pop-up's whole life: contents, size, late drawing of the pictures, hover and
// closing.
void tst_WPictures::smileyMenuListsEachPictureOnce()
{
    const QString mine = cache()->addRessource(TestImages::png(Qt::red, 48));
    table()->addShortcut(QStringLiteral("zz"), mine, QSize(48, 48));
    // The same picture gets a second sequence, which was added later but sorts before "zz". The
    // tip must show "aa", so sorting decides and not the order of adding.
    table()->addShortcut(QStringLiteral("aa"), mine, QSize(48, 48));
    const QString other = cache()->addRessource(TestImages::png(Qt::blue, 10));
    table()->addShortcut(QStringLiteral("bb"), other, QSize(10, 10));
    WSmileyButton button;
    button.show();
    button.click();
    WSmileyMenu *menu = button.menu();
    QVERIFY(menu && menu->isVisible());
    QVERIFY(button.isChecked());
    QListWidget *list = menu->list();
    QStringList pictures, tips;
    for (int i = 0; i < list->count(); ++i) {
        pictures << list->item(i)->data(Qt::UserRole).toString();
        tips << list->item(i)->toolTip();
    }
    // Eleven built-in pictures, then mine, each once with its first sequence.
    QCOMPARE(pictures.size(), 13);
    QCOMPARE(pictures.mid(11), (QStringList{mine, other}));
    QCOMPARE(tips.mid(11), (QStringList{QStringLiteral("aa"), QStringLiteral("bb")}));
    QCOMPARE(tips.first(), QStringLiteral("=)"));
    QCOMPARE(QSet<QString>(pictures.cbegin(), pictures.cend()).size(), 13);
    // The grid: 28-pixel cells covering the button below it.
    const int columns = (menu->editButton()->sizeHint().width() + 27) / 28;
    QCOMPARE(list->size(), QSize(columns * 28 + 1, (13 + columns - 1) / columns * 28));
    // Pictures come one per pass: blank first, then drawn.
    QVERIFY(menu->isLoading());
    QVERIFY(TestWait::spin([&] { return !menu->isLoading(); }));
    // Item 11 is the first one after the built-in pictures, the red 48 x 48 picture, shrunk here
    // to 24. Its middle pixel is red only once it has been drawn.
    const QImage drawn = list->item(11)->icon().pixmap(24, 24).toImage();
    QCOMPARE(drawn.pixelColor(12, 12), QColor(Qt::red));
    // Leaving the grid drops the hover highlight.
    list->setCurrentRow(2);
    QEvent leave(QEvent::Leave);
    // The event is sent straight to the list, so the test does not depend on where the mouse
    // really is.
    QApplication::sendEvent(list, &leave);
    QCOMPARE(list->selectedItems().size(), 0);
    // A click outside closes it and releases the button.
    QPointer<WSmileyMenu> watched(menu);
    menu->close();
    // The pop-up deletes itself after closing, which needs the event loop. A later click therefore
    // makes a new one, and no pointer to the old one may be kept.
    QVERIFY(TestWait::spin([&] { return watched.isNull(); }));
    QVERIFY(!button.isChecked());
}

// Without a table the pop-up must still open, with an empty grid of no height and the edit button
// usable.
void tst_WPictures::smileyMenuOfAnEmptyTable()
{
    // Signed out: no table at all.
    mApp->net = nullptr;
    WSmileyButton button;
    button.show();
    button.click();
    WSmileyMenu *menu = button.menu();
    QVERIFY(menu);
    QCOMPARE(menu->list()->count(), 0);
    QCOMPARE(menu->list()->height(), 0);
    QVERIFY(!menu->isLoading());
    QVERIFY(menu->editButton()->isVisible());
    menu->close();
    // Gives the services their network back, so that cleanup() finds them as init() set them up.
    mApp->net = network();
}

void tst_WPictures::smileyChosenLandsInTheInput()
{
    WChatTextInput input;
    input.resize(900, 200);
    input.show();
    QVERIFY(QTest::qWaitForWindowExposed(&input));
    QTest::keyClicks(input.edit(), QStringLiteral("ab"));
    QTextCursor cursor = input.edit()->textCursor();
    // Between "a" and "b", so the check can tell insertion at the cursor from appending at the
    // end.
    cursor.setPosition(1);
    input.edit()->setTextCursor(cursor);
    auto *button = qobject_cast<WSmileyButton *>(input.smileyButton());
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->defaultAction()->text(), QStringLiteral("Emotes"));
    button->click();
    WSmileyMenu *menu = button->menu();
    QVERIFY(menu);
    QListWidgetItem *heart = nullptr;
    for (int i = 0; i < menu->list()->count(); ++i) {
        if (menu->list()->item(i)->data(Qt::UserRole) == QStringLiteral(":/smileys/heart.png"))
            heart = menu->list()->item(i);
    }
    QVERIFY(heart);
    // Calls the handler for a chosen item directly instead of clicking at a place in the grid.
    menu->emitSmileySelected(heart);
    QCOMPARE(picturesOf(input.edit()->document()),
             (QList<TPicture>{{QStringLiteral(":/smileys/heart.png"), QSize(16, 16)}}));
    QCOMPARE(input.edit()->toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + u'b');
    // Choosing a picture also closes the pop-up, and the button comes up once that is done.
    QVERIFY(TestWait::spin([&] { return !button->isChecked(); }));

    // "Modify shortcuts..." opens the manager and closes the pop-up.
    button->click();
    QPointer<WSmileyMenu> second(button->menu());
    QVERIFY(second);
    // The manager window has to outlast the pop-up that opened it: it is looked for only after the
    // pop-up is gone.
    second->editButton()->click();
    QVERIFY(TestWait::spin([&] { return second.isNull(); }));
    WChatShortcuts *manager = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<WChatShortcuts *>(w))
            manager = d;
    }
    QVERIFY(manager && manager->isVisible());
}

// "kept" is what must stand in the list, in the item's data and in the table afterwards. A refused
// text falls back to seq001, the name the picture got when it was added. An empty balloon means
// that no message may appear.
void tst_WPictures::shortcutsRename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("balloon");
    QTest::newRow("7 characters taken") << "abcdefg"
                                        << "abcdefg"
                                        << "";
    QTest::newRow("8 characters refused") << "abcdefgh"
                                          << "seq001"
                                          << "The key sequence is too long.";
    QTest::newRow("empty restored, no message") << ""
                                                << "seq001"
                                                << "";
    QTest::newRow(":) is used") << ":)"
                                << "seq001"
                                << "The key sequence is already used.";
    QTest::newRow(":O is used") << ":O"
                                << "seq001"
                                << "The key sequence is already used.";
    // The list keeps capitals, while the dialog for a single picture turns them into small
    // letters, as shortcutDialog() checks.
    QTest::newRow("case kept as typed") << "LoL"
                                        << "LoL"
                                        << "";
}

void tst_WPictures::shortcutsRename()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, balloon);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(TestImages::png(Qt::red, 20)) > 0);
    out.close();
    QPointer<WChatShortcuts> dialog(new WChatShortcuts);
    dialog->addPictureFile(file);
    QListWidget *list = dialog->list();
    // New pictures are appended, so the last item is the one just added.
    QListWidgetItem *item = list->item(list->count() - 1);
    QCOMPARE(item->text(), QStringLiteral("seq001"));
    const QString picture = item->data(WChatShortcuts::PictureRole).toString();
    QCOMPARE(table()->sequenceOfPicture(picture), QStringLiteral("seq001"));

    // Stands in for editing in place: changing the text makes the list report a changed item, and
    // the dialog answers before setText() returns.
    item->setText(typed);
    QCOMPARE(item->text(), kept);
    QCOMPARE(item->data(WChatShortcuts::SequenceRole).toString(), kept);
    QCOMPARE(table()->sequenceOfPicture(picture), kept);
    WError *shown = nullptr;
    // The balloon may be a window of its own or a child of the dialog, so both places are
    // searched.
    for (QWidget *w : QApplication::topLevelWidgets() + dialog->findChildren<QWidget *>()) {
        if (auto *e = qobject_cast<WError *>(w))
            shown = e;
    }
    QCOMPARE(shown ? shown->text() : QString(), balloon);
    if (shown)
        QCOMPARE(shown->title(), QStringLiteral("Invalid sequence"));
    dialog->close();
}

void tst_WPictures::shortcutsAddDeleteAndPreview()
{
    QTemporaryDir dir;
    QStringList files;
    // Each picture differs in colour and in size, 20, 21 and 22, so none can be taken for another.
    for (int i = 0; i < 3; ++i) {
        files << dir.filePath(QStringLiteral("p%1.png").arg(i));
        QFile out(files.last());
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(TestImages::png(QColor(10 * i, 0, 200), 20 + i)) > 0);
    }
    files << dir.filePath(QStringLiteral("junk.png"));
    QFile junk(files.last());
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("no picture") > 0);
    junk.close();

    auto *dialog = new WChatShortcuts;
    QListWidget *list = dialog->list();
    // The built-in pictures first, by their first sequences backwards, and none selectable.
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        shown << list->item(i)->text();
        QCOMPARE(list->item(i)->flags(), Qt::NoItemFlags);
    }
    QCOMPARE(shown, (QStringList{"=)", ";)", ":whistle:", ":-P", ":-O", ":-D", ":)", ":(", "(o)", "(l)", "(*)"}));
    QVERIFY(!dialog->deleteButton()->isEnabled());
    // The item has no flags, so even a selection made by code must have no effect.
    list->item(0)->setSelected(true);
    QCOMPARE(list->selectedItems().size(), 0);

    for (const QString &f : files)
        dialog->addPictureFile(f);
    // Eleven built-in pictures and three added ones; junk.png holds no picture and adds no item.
    QCOMPARE(list->count(), 14);
    QCOMPARE(list->item(11)->text(), QStringLiteral("seq001"));
    QCOMPARE(list->item(12)->text(), QStringLiteral("seq002"));
    QCOMPARE(list->item(13)->text(), QStringLiteral("seq003"));
    QVERIFY(TestWait::spin([&] { return !dialog->isLoadingIcons(); }));
    QVERIFY(!list->item(13)->icon().isNull());

    // One selected: Delete offered, the preview shows it 200 ms later.
    list->clearSelection();
    list->item(12)->setSelected(true);
    QVERIFY(dialog->deleteButton()->isEnabled());
    QVERIFY(dialog->isPreviewPending());
    QVERIFY(TestWait::spin([&] { return !dialog->isPreviewPending(); }));
    // Remembered before the deletion, because the item that carries the name is gone afterwards.
    const QString second = list->item(12)->data(WChatShortcuts::PictureRole).toString();
    QCOMPARE(dialog->preview()->movieData(), cache()->ressource(second));
    // The Delete key deletes it: the table forgets it, and its sequence is free again.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 13);
    QVERIFY(!table()->hasPicture(second));
    QVERIFY(!table()->hasSequence(QStringLiteral("seq002")));
    // The file is read right after the key press, so the deletion has to be saved at once and not
    // when the dialog closes.
    QFile saved(shortcutsFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("seq002"));
    // seq001 and seq003 are taken, so the lowest free number is used again instead of going on to
    // seq004.
    QCOMPARE(WChatShortcuts::nextSequence(), QStringLiteral("seq002"));
    dialog->addPictureFile(files.at(0));
    QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("seq002"));
    // Nothing selected: Delete disabled, the preview empty.
    list->clearSelection();
    QVERIFY(!dialog->deleteButton()->isEnabled());
    QVERIFY(TestWait::spin([&] { return !dialog->isPreviewPending(); }));
    QVERIFY(dialog->preview()->movieData().isEmpty());
    dialog->close();
}

// "sequence" is what the picture is bound to after OK; it starts as "mine" in each row. "refused"
// tells whether the dialog must stay open with a message.
void tst_WPictures::shortcutDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("refused");
    QTest::newRow("lower-cased") << "LOL"
                                 << "lol" << false;
    QTest::newRow(":O lower-cased and used") << ":O"
                                             << "mine" << true;
    QTest::newRow("unchanged: nothing written") << "mine"
                                                << "mine" << false;
}

void tst_WPictures::shortcutDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, sequence);
    QFETCH(bool, refused);
    const QString picture = cache()->addRessource(TestImages::png(Qt::red, 20));
    table()->addShortcut(QStringLiteral("mine"), picture, QSize(20, 20));
    // Adding the shortcut wrote the file. With it removed, its presence at the end tells whether
    // the dialog saved anything.
    QFile::remove(shortcutsFile());

    QPointer<WChatShortcut> dialog(new WChatShortcut(picture));
    dialog->show();
    QCOMPARE(dialog->sequenceEdit()->text(), QStringLiteral("mine"));
    // The same limit of 7 characters applies as when renaming in the list.
    QCOMPARE(dialog->sequenceEdit()->maxLength(), 7);
    QPushButton *ok = dialog->buttonBox()->button(QDialogButtonBox::Ok);
    dialog->sequenceEdit()->clear();
    // clear() is a change made by code, which QLineEdit does not report as an edit by the user.
    // Typing a character and deleting it empties the field the way a user would, and OK must then
    // be disabled.
    QTest::keyClicks(dialog->sequenceEdit(), QStringLiteral("x"));
    QTest::keyClick(dialog->sequenceEdit(), Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(dialog->sequenceEdit(), typed);
    QVERIFY(ok->isEnabled());
    ok->click();
    QCOMPARE(table()->sequenceOfPicture(picture), sequence);
    if (refused) {
        // The click has been handled completely by now, so a dialog still visible here really
        // stays open.
        QVERIFY(dialog && dialog->isVisible());
        WError *balloon = dialog->findChild<WError *>();
        QVERIFY(balloon);
        QCOMPARE(balloon->text(),
                 QStringLiteral("This key sequence is already used. Please use another key sequence."));
        dialog->close();
        return;
    }
    QVERIFY(TestWait::spin([&] { return dialog.isNull(); }));
    // Unchanged: the file was not written again.
    QCOMPARE(QFile::exists(shortcutsFile()), sequence != QStringLiteral("mine"));
}

// A sequence can be bound only to a picture of my own. Giving one to Bob's picture must therefore
// store a copy under my name first, and bind that.
void tst_WPictures::contactsPictureCopiedIntoMine()
{
    const QByteArray bytes = TestImages::png(Qt::green, 30);
    const QString theirs = bobsPicture(bytes);
    QVERIFY(!theirs.isEmpty());
    QPointer<WChatShortcut> dialog(new WChatShortcut(theirs));
    dialog->show();
    QCOMPARE(dialog->sequenceEdit()->text(), QString());
    // The label shows its picture through a QMovie even though this one stands still, so a current
    // frame means that the bytes were found and decoded.
    QVERIFY(!dialog->pictureLabel()->movie()->currentImage().isNull());
    QTest::keyClicks(dialog->sequenceEdit(), QStringLiteral("grn"));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(TestWait::spin([&] { return dialog.isNull(); }));
    // A copy of mine holds the sequence; Bob's name is not bound.
    QVERIFY(!table()->hasPicture(theirs));
    const QString copy = table()->pictureMap().value(QStringLiteral("grn"));
    // Nothing of mine was in the cache before, so the copy gets the first number.
    QCOMPARE(copy, QStringLiteral("/ressources/stil_3_1_1.png"));
    // The table also records the picture's size, taken here from Bob's picture of 30 x 30.
    QCOMPARE(table()->sizeOfSequence(QStringLiteral("grn")), QSize(30, 30));
    QCOMPARE(QImage::fromData(cache()->ressource(copy)).size(), QSize(30, 30));
}

QTEST_MAIN(tst_WPictures)
#include "tst_wpictures.moc"
