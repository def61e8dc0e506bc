/*
 * Checks how a chat message is turned from HTML into the compact slash-code text and back, how
 * received HTML is filtered, how a message is stored as a binary record, and how typed sequences
 * become pictures. Most tests are tables: a _data function lists inputs with their exact expected
 * results, and the function of the same stem runs once for each row. Every row gets a new network,
 * with its chat opened and its shortcut table ready, and cleanup() takes it all down again. The
 * shortcut file lies in a fixed temporary folder, so it has to be removed between rows or one
 * row's shortcuts would show up in the next.
 */
#include "chat/kchatmessage.h"
#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ktextdocument.h"
#include "hostilehtml.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "testmainservices.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QtTest>

namespace {
// Id 1 matters beyond this line: it is the middle number of the custom picture names, such as
// stil_42_1_1.png, that the shortcut file may keep for this user.
const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
// Five and seven are the recipient and the sender in recordVector(). Seven being known also makes
// the "other" entry of the load test meaningful: its picture is dropped although its user exists.
const QString kUsers[] = {
    QStringLiteral("<accepteduser><id>5</id><name>five</name></accepteduser>"),
    QStringLiteral("<accepteduser><id>7</id><name>seven</name></accepteduser>"),
};

// The pictures of a rich-text document in order, with their sizes.
QStringList picturesIn(const QTextDocument &doc)
{
    QStringList list;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat img = f.toImageFormat();
                // Qt merges neighbouring characters of equal format into one fragment, so two
                // identical pictures side by side can be one fragment of length 2. One entry is
                // added per character to keep the count right.
                for (int i = 0; i < it.fragment().length(); ++i)
                    list << QStringLiteral("%1@%2x%3").arg(img.name()).arg(img.width()).arg(img.height());
            }
        }
    }
    return list;
}
} // namespace

// Chat messages: their two text forms, the picture markup, server texts, the history
// record; and the shortcut table that turns typed sequences into pictures.
class TestKChatMessage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the _data functions outside init() and cleanup(), so rows can hold only plain
    // values. A shortcut that a row relies on is added in the test body instead.
    void initTestCase();
    void init();
    void cleanup();
    void htmlToCompact_data();
    void htmlToCompact();
    void compactToHtml_data();
    void compactToHtml();
    void markupByEmoticonsMode_data();
    void markupByEmoticonsMode();
    void specialTexts_data();
    void specialTexts();
    void receivedHtmlIsCleaned_data();
    void receivedHtmlIsCleaned();
    void receivedResourcesAreNeverRead_data();
    void receivedResourcesAreNeverRead();
    void ownMessagesPassTheFilter();
    void documentReadsOnlyOwnPictures();
    void recordVector();
    void recordReaderIsBounded_data();
    void recordReaderIsBounded();
    void shortcutTable();
    void typing_data();
    void typing();
    void loadKeepsOnlyMyValidEntries();
    void savedBytes();

private:
    // Declared before mApp, which is built from this fixture's network: members are destroyed in
    // reverse order, so the services go first here too, as they do in cleanup().
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    // Asked anew at each use because the whole network is replaced for every row. It may be called
    // only between init() and cleanup(); outside them mFix is null.
    KChatShortcuts *shortcuts() const { return mFix->network()->chat()->shortcuts(); }
};

void TestKChatMessage::initTestCase()
{
    // Sends QStandardPaths to its test locations, so that a run neither reads nor changes the
    // settings and files of whoever starts it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestKChatMessage::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mApp = std::make_unique<TestMainServices>(mFix->network());
    mApp->dataDir = QDir::tempPath() + QStringLiteral("/chatmessage");
    // The first number in custom picture names. With 42 here and user id 1, stil_42_1_5.png counts
    // as this user's own picture, while stil_43_1_8.png does not.
    mApp->install = 42;
    for (const QString &xml : kUsers)
        mFix->network()->updateObjectFromXml(mFix->element(xml));
    // Comes after the services, the folder and the users are in place. The check that follows
    // stops the row early if no table is there, since nearly every test dereferences it.
    mFix->network()->chat()->networkOpened();
    QVERIFY(shortcuts());
}

void TestKChatMessage::cleanup()
{
    // The path comes from the table itself, so the file must be removed while the network is still
    // open. The folder is the same for every row, which is why a file left behind would be loaded
    // by the next one.
    QFile::remove(shortcuts()->shortcutsFilePath());
    mFix->network()->chat()->networkClosed();
    mApp.reset();
    mFix.reset();
}

// Most format codes are toggles written only where a format changes, so plain text after bold
// costs a second /b. Colour is the exception: its code carries six hex digits, and going back to
// the default is written out as /c000000.
void TestKChatMessage::htmlToCompact_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("compact");
    QTest::newRow("slash doubled") << "a/b"
                                   << "a//b";
    QTest::newRow("bold then plain") << "<b>x</b>y"
                                     << "/bx/by";
    // The picture sits outside the bold run, yet no closing /b appears before /o002. Pictures are
    // passed over when formats are compared, and no text follows that would need the bold switched
    // off.
    QTest::newRow("picture changes no state") << "Hello <b>world</b><img src=\":/smileys/happy.png\">"
                                              << "Hello /bworld/o002";
    QTest::newRow("colour and back") << "a<span style=\"color:#ff0000\">red</span>b"
                                     << "a/cff0000red/c000000b";
    QTest::newRow("link shows its text") << "<a href=\"http://example.org/x\">site</a>w"
                                         << "/lsite/lw";
    // Codes are written on a change between two pieces of text, so a format still active at the
    // end is never closed. The same holds for the last u of the italic and underline row.
    QTest::newRow("link at the end is left open") << "x<a href=\"http://example.org\">site</a>"
                                                  << "x/lsite";
    // A paragraph boundary leaves no trace in the compact form, whereas the line break inside a
    // paragraph in the next row becomes a line feed.
    QTest::newRow("paragraphs run together") << "<p>a</p><p>b</p>"
                                             << "ab";
    QTest::newRow("line break is a line feed") << "<p>a<br>b</p>"
                                               << "a\nb";
    // Only some pictures have a numbered /o code. Wink goes out as its typed sequence, and a
    // picture for which neither exists falls back to the fixed word in the next row.
    QTest::newRow("wink by its sequence") << "<img src=\":/smileys/wink.png\">"
                                          << ";-)";
    QTest::newRow("unknown picture") << "<img src=\"/ressources/stil_9_9_9.png\">"
                                     << "{Image}";
    QTest::newRow("italic and underline") << "<i>i</i><u>u</u>"
                                          << "/ii/i/uu";
}

void TestKChatMessage::htmlToCompact()
{
    QFETCH(QString, html);
    QFETCH(QString, compact);
    QCOMPARE(KChatMessage::htmlToCompactText(html, shortcuts()), compact);
}

// The last column is not always the first one again: what the conversion drops, such as an unknown
// code or a lone slash at the end, cannot come back on the return trip.
void TestKChatMessage::compactToHtml_data()
{
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("backToCompact");
    QTest::newRow("slash") << "a//b"
                           << "a/b" << QStringList() << "a//b";
    // In a QTextDocument a picture is one character, U+FFFC, in the plain text. Its name and size
    // live in the character's format, which is why they are compared separately.
    QTest::newRow("happy picture") << "/o002" << QString(QChar(0xFFFC)) << QStringList{":/smileys/happy.png@16x16"}
                                   << "/o002";
    // All three digits belong to the code even when no picture has that number: /o009 disappears
    // as a whole and only the x after it stays.
    QTest::newRow("number out of range") << "/o009x"
                                         << "x" << QStringList() << "x";
    QTest::newRow("unknown code dropped") << "a/xb"
                                          << "ab" << QStringList() << "ab";
    QTest::newRow("trailing slash lost") << "ab/"
                                         << "ab" << QStringList() << "ab";
    QTest::newRow("bold toggles") << "/bx/by"
                                  << "xy" << QStringList() << "/bx/by";
    QTest::newRow("link to its own text") << "/lsite/lw"
                                          << "sitew" << QStringList() << "/lsite/lw";
    // The doubled slash is read as an escaped slash also inside the link text, so the link runs on
    // to the end and the text reads si/te.
    QTest::newRow("open link runs to the end") << "/lsi//te"
                                               << "si/te" << QStringList() << "/lsi//te";
    QTest::newRow("colour") << "/cff0000r"
                            << "r" << QStringList() << "/cff0000r";
    // The break shows in the plain text but is gone on the way back, as with the paragraphs in
    // htmlToCompact_data(); a line break element would have returned as a line feed.
    QTest::newRow("vertical tab") << QString("a") + QChar(0x0B) + "b"
                                  << "a\nb" << QStringList() << "ab";
}

void TestKChatMessage::compactToHtml()
{
    QFETCH(QString, compact);
    QFETCH(QString, plain);
    QFETCH(QStringList, pictures);
    QFETCH(QString, backToCompact);
    const QString html = KChatMessage::compactTextToHtml(compact);
    QTextDocument doc;
    // Compares what the document makes of the HTML, not the HTML string, so the markup may be
    // written differently as long as it displays the same.
    doc.setHtml(html);
    QCOMPARE(doc.toPlainText(), plain);
    QCOMPARE(picturesIn(doc), pictures);
    QCOMPARE(KChatMessage::htmlToCompactText(html, shortcuts()), backToCompact);
}

// The mode decides on the reader's side what replaces each marked picture. In mode 1 the custom
// picture is shown as its sequence :x: while the built-in one stays a picture; mode 0 turns both
// into text and mode 2 neither.
void TestKChatMessage::markupByEmoticonsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown");
    const QString custom = QStringLiteral("<img src=\"/ressources/stil_42_1_1.png\">");
    const QString builtIn = QStringLiteral("<img src=\":/smileys/happy.png\">");
    QTest::newRow("0: sequences only") << 0 << "a:x:b:-)";
    QTest::newRow("1: built-in pictures") << 1 << "a:x:b" + builtIn;
    QTest::newRow("2: every picture") << 2 << "a" + custom + "b" + builtIn;
}

void TestKChatMessage::markupByEmoticonsMode()
{
    QFETCH(int, mode);
    QFETCH(QString, shown);
    // The markup carries a picture's sequence beside it, so the custom picture needs one in the
    // table first. The built-in picture already has :-) there.
    shortcuts()->addShortcut(QStringLiteral(":x:"), QStringLiteral("/ressources/stil_42_1_1.png"), QSize(20, 20));
    const QString html = QStringLiteral("a<img src=\"/ressources/stil_42_1_1.png\">b<img src=\":/smileys/happy.png\">");
    const QString wrapped = KChatMessage::wrapShortcutPictures(html, shortcuts());
    // Sequence and picture travel side by side, the sequence first. The receiver can therefore
    // pick either one without owning the sender's shortcut table.
    QCOMPARE(
        wrapped,
        QStringLiteral("a<tessaloom_seq>:x:</tessaloom_seq><tessaloom_img><img src=\"/ressources/stil_42_1_1.png\">"
                       "</tessaloom_img>b<tessaloom_seq>:-)</tessaloom_seq><tessaloom_img>"
                       "<img src=\":/smileys/happy.png\"></tessaloom_img>"));
    QCOMPARE(KChatMessage::unwrapShortcutPictures(wrapped, mode, shortcuts()), shown);
    // Without markup, nothing changes; broken markup ends the search.
    QCOMPARE(KChatMessage::unwrapShortcutPictures(html, mode, shortcuts()), html);
    // A second opening mark stands where the closing one is expected. The result is not compared;
    // the point is that the search ends and the call returns.
    const QString broken =
        QStringLiteral("<tessaloom_seq><tessaloom_seq></tessaloom_seq><tessaloom_img>x</tessaloom_img>");
    KChatMessage::unwrapShortcutPictures(broken, mode, shortcuts());
}

// A marker counts only at the very start of the text. What follows it is the contact's own
// message, and the no-message marker stands for an empty one, in which case the " : " joining the
// two is left out as well.
void TestKChatMessage::specialTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("rest");
    QTest::newRow("plain") << "hello" << QString() << "hello";
    QTest::newRow("accepted, no message") << "__INVITATIONACCEPTED____NOMESSAGE__"
                                          << "The invitation you made has been accepted." << QString();
    QTest::newRow("accepted with a message") << "__INVITATIONACCEPTED__hi"
                                             << "The invitation you made has been accepted : "
                                             << "hi";
    QTest::newRow("marker not first") << "x__INVITATIONACCEPTED__" << QString() << "x__INVITATIONACCEPTED__";
}

void TestKChatMessage::specialTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, info);
    QFETCH(QString, rest);
    QString remaining;
    // QString compares a null and an empty string as equal, so these rows do not tell the two
    // apart.
    QCOMPARE(KChatMessage::parseSpecialText(text, &remaining), info);
    QCOMPARE(remaining, rest);
}

// Expected strings are exact, so they also fix the output form: lower-case tag and attribute
// names, double quotes, a closed picture element and a semicolon after each style value.
void TestKChatMessage::receivedHtmlIsCleaned_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("smiley kept") << "a<img src=\":/smileys/happy.png\">"
                                 << "a<img src=\":/smileys/happy.png\" />";
    QTest::newRow("resource kept") << "<IMG SRC=\"/ressources/anim_1_2_3.gif\">"
                                   << "<img src=\"/ressources/anim_1_2_3.gif\" />";
    QTest::newRow("file picture dropped") << "a<img src=\"file:///etc/passwd\">b"
                                          << "ab";
    // Starting with the resource folder is not enough; the rest must be a plain cache file name,
    // so a path that climbs out again loses the whole picture.
    QTest::newRow("resource path leaving the folder") << "<img src=\"/ressources/../x.png\">"
                                                      << "";
    // Only names of the image cache's own form: the documents read no other.
    QTest::newRow("resource of no cache's form") << "<img src=\"/ressources/stil_1_2_3.PNG\">t"
                                                 << "t";
    // The greater-than sign inside the quoted alt value does not end the tag. A filter that cut
    // there would take the source for ordinary text and print it; the expected result is the t
    // alone.
    QTest::newRow("quoted > hides nothing") << "<img alt=\">\" src=\"/home/x.png\">t"
                                            << "t";
    // With a repeated attribute, readers may disagree on which one counts. The picture goes
    // altogether, even though its first source would be allowed by itself.
    QTest::newRow("two sources") << "<img src=\":/smileys/happy.png\" src=\"/x.png\">"
                                 << "";
    // Of the chat actions, a received text may carry the recommendation of the next row but not
    // this acceptance. The link element stays without its target, so its text is still shown.
    QTest::newRow("chat action loses its target") << "<a href=\"chat://localhost/makemeturn_acceptrequest/x\">t</a>"
                                                  << "<a>t</a>";
    QTest::newRow("recommendation kept")
        << "<a href=\"chat://localhost/makemeturn_inviterequest/P_user_2/bob\">bob</a>"
        << "<a href=\"chat://localhost/makemeturn_inviterequest/P_user_2/bob\">bob</a>";
    QTest::newRow("web link kept") << "<a href=\"http://example.org\">w</a>"
                                   << "<a href=\"http://example.org\">w</a>";
    QTest::newRow("item link kept") << "<a href=\"tessaloom://bob/My Folder/\" title=\"f\">f</a>"
                                    << "<a href=\"tessaloom://bob/My Folder/\" title=\"f\">f</a>";
    QTest::newRow("file link loses its target") << "<a href=\"file:///etc/passwd\">p</a>"
                                                << "<a>p</a>";
    // The value must be judged after character references are decoded: the leading blank and the
    // encoded tab would otherwise hide the scheme from a comparison.
    QTest::newRow("script link loses its target") << "<a href=\" java&#x09;script:alert(1)\">p</a>"
                                                  << "<a>p</a>";
    QTest::newRow("event attribute") << "<span onclick=\"x()\" style=\"color:#ff0000\">r</span>"
                                     << "<span style=\"color:#ff0000;\">r</span>";
    // Each style property is judged on its own: the margin and the font family stay in their
    // order, while the url and the expression values go without taking the others along.
    QTest::newRow("style keeps plain values") << "<p style=\"margin-top:0px; background-color:url(x); "
                                                 "font-family:'Tahoma'; color:expression(x)\">t</p>"
                                              << "<p style=\"margin-top:0px; font-family:'Tahoma';\">t</p>";
    // Title and style contents are not message text and vanish with their elements. The body keeps
    // its style but loses the bgcolor attribute.
    QTest::newRow("head and style go with their text")
        << "<html><head><title>T</title><style>p{}</style></head><body bgcolor=\"red\" style=\"font-size:9pt;\">b</body>"
           "</html>"
        << "<body style=\"font-size:9pt;\">b</body>";
    // The cell and the list item leave their text, giving c and l. The f inside the frame is not
    // in the expected result, as it goes with the frame.
    QTest::newRow("table, list and frame keep their text only")
        << "<table border=1><tr><td>c</td></tr></table><ul><li>l</li></ul><iframe src=x>f</iframe>"
        << "cl";
}

void TestKChatMessage::receivedHtmlIsCleaned()
{
    QFETCH(QString, html);
    QFETCH(QString, cleaned);
    QCOMPARE(KChatMessage::cleanReceivedHtml(html), cleaned);
}

void TestKChatMessage::receivedResourcesAreNeverRead_data()
{
    // The rows come from the shared header, which also fills in and inspects them; the test reads
    // the html column alone.
    HostileHtml::addRows();
}

// A contact's text naming a local file, as the server hands it over after an absence:
// cleaning it, checking it for emptiness, its compact text and its drawing open nothing,
// and what is kept names nothing. The chat's document alone refuses the raw text too.
void TestKChatMessage::receivedResourcesAreNeverRead()
{
    QFETCH(QString, html);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    // A named object on purpose: it has to last until the end of the test, because the relative
    // names in the rows are meant to resolve while every later step runs.
    const HostileHtml::WorkingFolder here(HostileHtml::relativeFolder(probe));
    const QString hostile = HostileHtml::fill(html, probe);

    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("chatmessage"));
    // The HTML goes in as a text node, so the DOM holds it as characters and not as child
    // elements. Sender 5 is one of the users set up in init().
    for (const auto &[tag, value] : {std::pair{"id", QStringLiteral("9")}, std::pair{"senderid", QStringLiteral("5")},
                                     std::pair{"text", QStringLiteral("seen")}, std::pair{"html", hostile}}) {
        QDomElement child = doc.createElement(QString::fromLatin1(tag));
        child.appendChild(doc.createTextNode(value));
        element.appendChild(child);
    }
    std::unique_ptr<KChatMessage> held(KChatMessage::fromServerElement(mFix->network(), element));
    QVERIFY(held);
    QVERIFY2(HostileHtml::leftovers(held->html(), probe).isEmpty(),
             qPrintable(HostileHtml::leftovers(held->html(), probe).join(u',') + u' ' + held->html()));
    QVERIFY(KChatMessage::htmlToCompactText(held->html()).contains(QLatin1String("seen")));

    // The raw text is converted here without having been cleaned. Its result is thrown away, as
    // only the probe's count at the end matters.
    KChatMessage::htmlToCompactText(hostile);
    for (const QString &text : {hostile, held->html()}) {
        KTextDocument drawn(false);
        drawn.setHtml(text);
        // Setting the HTML alone need not load pictures. Laying out and painting the document
        // makes it ask for them, which is the step that could open the file.
        QImage canvas(200, 100, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        drawn.drawContents(&painter);
        if (text != hostile)
            QVERIFY(drawn.toPlainText().contains(QLatin1String("seen")));
    }
    // Checked last, so that one count covers cleaning, conversion and both drawings.
    QCOMPARE(probe.opened(), 0);
}

// What our own input writes comes through the filter as it was: formats, fonts, colours,
// pictures, links, runs of blanks and line breaks.
void TestKChatMessage::ownMessagesPassTheFilter()
{
    KTextDocument typed(false);
    QTextCursor cursor(&typed);
    QTextCharFormat format;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(14);
    format.setFont(font);
    format.setForeground(QColor(0x12, 0x34, 0x56));
    // The two blanks are deliberate. Qt's HTML import folds runs of blanks unless a white-space
    // style forbids it, so a filter that lost this style would shorten the text and the fragments
    // would differ.
    cursor.insertText(QStringLiteral("Two  blanks,"), format);
    format.setFontWeight(QFont::Bold);
    format.setFontItalic(true);
    format.setFontUnderline(true);
    cursor.insertText(QStringLiteral(" bold"), format);
    QTextImageFormat smiley;
    smiley.setName(QStringLiteral(":/smileys/happy.png"));
    smiley.setWidth(16);
    smiley.setHeight(16);
    smiley.setVerticalAlignment(QTextCharFormat::AlignTop);
    cursor.insertImage(smiley);
    QTextImageFormat cached = smiley;
    cached.setName(QStringLiteral("/ressources/stil_42_1_1.png"));
    cursor.insertImage(cached);
    // A line separator breaks the line within the block, while insertBlock() below starts a new
    // one. The two are written differently in HTML and both have to survive.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("line"), QTextCharFormat());
    cursor.insertBlock();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("tessaloom://bob/a b/"));
    cursor.insertText(QStringLiteral("folder"), link);
    cursor.insertText(QStringLiteral(" and "), QTextCharFormat());
    // The ampersand has to be escaped in the HTML and unescaped exactly once. Escaping it twice
    // would change the target that the fragments report.
    link.setAnchorHref(QStringLiteral("https://example.org/?a=1&b=2"));
    cursor.insertText(QStringLiteral("site"), link);

    // Each fragment as the view would draw it.
    const auto fragments = [](const QString &html) {
        KTextDocument doc(false);
        doc.setHtml(html);
        QStringList out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                // A fragment becomes one line with text, families, weight, italic, underline,
                // colour, size, link target and picture name. Picture sizes and alignment are not
                // part of it, so a change in those would pass here.
                out << QStringLiteral("%1|%2|%3%4%5|%6|%7|%8|%9")
                           .arg(it.fragment().text(), f.fontFamilies().toStringList().join(u','))
                           .arg(f.fontWeight())
                           .arg(f.fontItalic())
                           .arg(f.fontUnderline())
                           .arg(f.foreground().color().name(), QString::number(f.fontPointSize()), f.anchorHref(),
                                f.isImageFormat() ? f.toImageFormat().name() : QString());
            }
        }
        return out;
    };
    const QString html = KChatMessage::wrapShortcutPictures(typed.toHtml(), shortcuts());
    const QString cleaned = KChatMessage::cleanReceivedHtml(html);
    QCOMPARE(fragments(cleaned), fragments(html));
    QCOMPARE(KChatMessage::htmlToCompactText(cleaned), KChatMessage::htmlToCompactText(html));
    // Mode 2 shows every picture, so both inserted above must still be there, the cached one too,
    // although this test adds no shortcut for it.
    QCOMPARE(KChatMessage::unwrapShortcutPictures(cleaned, 2, shortcuts()).count(QLatin1String("<img")), 2);
    QVERIFY(cleaned.contains(QLatin1String("Two  blanks")));
}

void TestKChatMessage::documentReadsOnlyOwnPictures()
{
    KTextDocument doc(false);
    // A result that holds no image becomes a null QImage of size 0x0. Comparing with 1x1 below
    // therefore tells the blank pixel from no answer at all.
    const auto picture = [&doc](const QString &name) {
        return doc.allowedResource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    };
    // The toolkit asks for the program's pictures as "qrc:/...".
    QCOMPARE(picture(QStringLiteral("qrc:/smileys/happy.png")).size(), QSize(16, 16));
    QTemporaryDir dir;
    // The file really exists and is 40 pixels wide, so a laid-out width of 1 shows that the blank
    // pixel was used, where reading the file would give 40.
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QVERIFY(QImage(40, 40, QImage::Format_ARGB32).save(file));
    const auto width = [](const QString &source) {
        KTextDocument laid(false);
        // Qt's default document margin would be added to the ideal width. Without it the width
        // equals that of the picture.
        laid.setDocumentMargin(0);
        laid.setHtml(QStringLiteral("<img src=\"%1\">").arg(source));
        return laid.idealWidth();
    };
    QCOMPARE(width(QStringLiteral(":/smileys/happy.png")), 16.0);
    QCOMPARE(width(file), 1.0);
    // A blank pixel, never the file and never a null picture, which the toolkit would
    // then read itself.
    for (const QString &name : {file, QUrl::fromLocalFile(file).toString(), QStringLiteral("p.png"),
                                QStringLiteral(":/../p.png"), QStringLiteral("/ressources/../p.png")})
        QCOMPARE(picture(name).size(), QSize(1, 1));
    for (const int type : {int(QTextDocument::StyleSheetResource), int(QTextDocument::HtmlResource),
                           int(QTextDocument::MarkdownResource), int(QTextDocument::UserResource)})
        QVERIFY(!doc.allowedResource(type, QUrl::fromLocalFile(file)).isValid());
    QVERIFY(KTextDocument::isAllowedResource(QUrl(QStringLiteral("/ressources/stil_1_2_3.png"))));
    QVERIFY(!KTextDocument::isAllowedResource(QUrl::fromLocalFile(file)));
}

void TestKChatMessage::recordVector()
{
    KUserList *users = mFix->network()->users();
    // A message as the history reads it back: id 0, not held, 2025-01-02 03:04:05 UTC,
    // seven to five, "a//b" and "a/b", no information line.
    const QByteArray vector = QByteArray::fromHex("00000000"
                                                  "00"
                                                  "00258C0600A8888802"
                                                  "00000007"
                                                  "0000000A0073006500760065006E"
                                                  "0000000100000005"
                                                  "00000001000000080066006900760065"
                                                  "000000080061002F002F0062"
                                                  "000000060061002F0062"
                                                  "FFFFFFFF");
    QBuffer buffer;
    buffer.setData(vector);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    KChatMessage read;
    QVERIFY(KChatMessage::readMessageRecord(in, &read, mFix->network()));
    QCOMPARE(read.sender(), users->userById(7));
    QCOMPARE(read.recipients(), QList<KUser *>{users->userById(5)});
    QCOMPARE(read.time(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(read.text(), QStringLiteral("a//b"));
    QCOMPARE(read.html(), QStringLiteral("a/b"));
    // Null and not just empty: QDataStream writes a null string with the length FFFFFFFF and an
    // empty one with zero, so the two must stay apart for the record to be written back unchanged
    // below.
    QVERIFY(read.infoText().isNull());
    QVERIFY(!read.fromServer());

    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    KChatMessage::writeMessageRecord(out, read);
    QCOMPARE(written.toHex(), vector.toHex().toLower());

    // An empty text may be written as a zero length.
    QByteArray emptyText = vector;
    // The text a//b takes a 4-byte length and 8 bytes of UTF-16. Both are replaced by a zero
    // length, and the HTML after it must still be read from the right place.
    emptyText.replace(QByteArray::fromHex("000000080061002F002F0062"), QByteArray::fromHex("00000000"));
    // QBuffer refuses new data while it is open, so it is closed before the changed record is set.
    buffer.close();
    buffer.setData(emptyText);
    buffer.open(QIODevice::ReadOnly);
    QDataStream again(&buffer);
    QVERIFY(KChatMessage::readMessageRecord(again, &read, mFix->network()));
    QVERIFY(read.text().isEmpty() && !read.text().isNull());
    QCOMPARE(read.html(), QStringLiteral("a/b"));

    // A recipient no longer known is left out.
    mFix->network()->users()->deleteUser(users->userById(5));
    // Reads the same bytes again after the user has gone. The message object is reused and still
    // lists five from the previous read, so the reader must replace the recipients, not add to
    // them.
    buffer.seek(0);
    QDataStream third(&buffer);
    QVERIFY(KChatMessage::readMessageRecord(third, &read, mFix->network()));
    QVERIFY(read.recipients().isEmpty());
}

void TestKChatMessage::recordReaderIsBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A valid start of 18 bytes, up to and including the sender's id. Each broken row goes wrong
    // only after it, except the one cut to 9 bytes and the empty one.
    const QByteArray head = QByteArray::fromHex("000000000000258C0600A8888802"
                                                "00000007");
    // The length claims 2,147,483,648 bytes while 64 follow. It has to be compared with what is
    // left before any memory is set aside for it.
    QTest::newRow("string of 2^31 bytes") << head + QByteArray::fromHex("80000000") + QByteArray(64, 'x');
    // UTF-16 takes two bytes a unit, so a length of 3 cannot be a string even though all three
    // bytes are present.
    QTest::newRow("odd string length") << head + QByteArray::fromHex("00000003616263");
    // An empty name is followed by a count of 2,147,483,647 recipients with 16 bytes behind it.
    // The count must not drive an allocation or a long loop.
    QTest::newRow("count beyond the bytes") << head
            + QByteArray::fromHex("00000000"
                                  "7FFFFFFF")
            + QByteArray(16, '\0');
    QTest::newRow("cut short") << head.left(9);
    QTest::newRow("nothing") << QByteArray();
}

// Reading and skipping both walk the record by its stored lengths, so both have to refuse the same
// damaged input.
void TestKChatMessage::recordReaderIsBounded()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    KChatMessage m;
    QVERIFY(!KChatMessage::readMessageRecord(in, &m, mFix->network()));
    buffer.seek(0);
    QVERIFY(!KChatMessage::skipMessageRecord(in));
}

void TestKChatMessage::shortcutTable()
{
    KChatShortcuts *s = shortcuts();
    // The number of built-in pictures. The load test builds on it: one valid custom entry makes
    // 24.
    QCOMPARE(s->pictureMap().size(), 23);
    QCOMPARE(s->sequenceOfPicture(QStringLiteral(":/smileys/veryHappy.png")), QStringLiteral(":d"));
    QCOMPARE(s->sequenceOfPicture(QStringLiteral(":/smileys/wonder.png")), QStringLiteral(":o"));
    QCOMPARE(s->sequenceOfPicture(QStringLiteral(":/smileys/happy.png")), QStringLiteral(":-)"));
    QVERIFY(s->hasSequence(QStringLiteral(":-D")));
    QVERIFY(s->isBuiltInPicture(QStringLiteral(":/smileys/whistle.png")));
    QVERIFY(!s->isBuiltInPicture(QStringLiteral(":/smileys/nothing.png")));
    for (const QString &picture : KChatShortcuts::builtInPictures())
        QVERIFY2(QFile::exists(picture), qPrintable(picture));

    // Renaming keeps the size; removing leaves the picture's file alone.
    const QString custom = QStringLiteral("/ressources/stil_42_1_3.png");
    s->addShortcut(QStringLiteral("xy"), custom, QSize(30, 20));
    // Addressed by picture, not by the old sequence: the entry for the picture moves from xy to Zq
    // and keeps its 30x20 size.
    s->setShortcutSequence(custom, QStringLiteral("Zq"));
    QVERIFY(!s->hasSequence(QStringLiteral("xy")));
    QCOMPARE(s->sizeOfSequence(QStringLiteral("Zq")), QSize(30, 20));
    s->removeShortcutSequence(QStringLiteral("Zq"));
    QVERIFY(!s->hasPicture(custom));
    // An empty picture adds nothing.
    s->addShortcut(QStringLiteral("q"), QString(), QSize(1, 1));
    QVERIFY(!s->hasSequence(QStringLiteral("q")));
}

// Each string in edits is one insertion, so separate characters stand for typing and a longer
// string for pasting. The expected text is that after the last edit.
void TestKChatMessage::typing_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QStringList>("pictures");
    const QString pic = QString(QChar(0xFFFC));
    QTest::newRow(":) typed") << QStringList{":", ")"} << pic << QStringList{":/smileys/happy.png@16x16"};
    QTest::newRow(":D typed, lower-cased")
        << QStringList{":", "D"} << pic << QStringList{":/smileys/veryHappy.png@16x16"};
    QTest::newRow(":-) typed") << QStringList{":", "-", ")"} << pic << QStringList{":/smileys/happy.png@16x16"};
    // After the final colon the search would have to reach back over eight earlier characters,
    // which it does not do for a single typed one; for :-) two are enough. Pasted as a whole in
    // the next row, the same text is found.
    QTest::newRow(":whistle: typed stays text")
        << QStringList{":", "w", "h", "i", "s", "t", "l", "e", ":"} << ":whistle:" << QStringList();
    QTest::newRow(":whistle: pasted") << QStringList{":whistle:"} << pic << QStringList{":/smileys/whistle.png@16x16"};
    QTest::newRow("two in one window") << QStringList{":) :)"} << pic + " " + pic
                                       << QStringList{":/smileys/happy.png@16x16", ":/smileys/happy.png@16x16"};
    // The shorter sequence is complete as soon as b arrives and is replaced at once. The c then
    // follows a picture, not the letters ab, so abc can never match by typing.
    QTest::newRow("ab before abc") << QStringList{"a", "b", "c"} << pic + "c"
                                   << QStringList{"/ressources/stil_42_1_1.png@10x12"};
    // Typed text is lower-cased before it is looked up, as the :D row shows, so Qq is sought as qq
    // and the capital in the stored sequence never matches.
    QTest::newRow("upper-case custom never typed") << QStringList{"Q", "q"} << "Qq" << QStringList();
}

void TestKChatMessage::typing()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, plain);
    QFETCH(QStringList, pictures);
    shortcuts()->addShortcut(QStringLiteral("ab"), QStringLiteral("/ressources/stil_42_1_1.png"), QSize(10, 12));
    shortcuts()->addShortcut(QStringLiteral("abc"), QStringLiteral("/ressources/stil_42_1_2.png"), QSize(10, 12));
    shortcuts()->addShortcut(QStringLiteral("Qq"), QStringLiteral("/ressources/stil_42_1_4.png"), QSize(10, 12));
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    for (const QString &edit : edits) {
        // Taken from the cursor each time because a replacement shortens the text: after the two
        // characters of :) became one picture, the next edit starts at 1 and not at 2.
        const int at = cursor.position();
        cursor.insertText(edit, red);
        shortcuts()->replaceSequencesByPictures(&doc, at, int(edit.size()));
    }
    QCOMPARE(doc.toPlainText(), plain);
    QCOMPARE(picturesIn(doc), pictures);
    // Pictures take the typed text's colour; one undo step takes back the edit that made them.
    if (plain.endsWith(QChar(0xFFFC))) {
        // charFormat() describes the character before the cursor, so a picture at index 0 is asked
        // for from position 1. Rows whose text does not end in a picture skip this block, since
        // their last edit made none to undo.
        QTextCursor probe(&doc);
        probe.setPosition(doc.toPlainText().indexOf(QChar(0xFFFC)) + 1);
        QCOMPARE(probe.charFormat().foreground().color(), QColor(Qt::red));
        doc.undo();
        QVERIFY(!doc.toPlainText().contains(QChar(0xFFFC)));
    }
}

// Writes a shortcut file by hand and loads it with a second table. An entry survives only with a
// sequence, a custom picture of this installation and user, and a positive size; even the root
// element's name is free.
void TestKChatMessage::loadKeepsOnlyMyValidEntries()
{
    const QString path = shortcuts()->shortcutsFilePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const auto entry = [](const char *seq, const char *url, int w, int h) {
        return QStringLiteral(
                   "<shortcut><sequence>%1</sequence><url>%2</url><width>%3</width><height>%4</height></shortcut>")
            .arg(QString::fromLatin1(seq), QString::fromLatin1(url))
            .arg(w)
            .arg(h);
    };
    // Only ok is complete. The others each fail on one point: zero width, no picture, a built-in
    // picture, user 7, installation 43, and user 99, who does not exist.
    file.write(("<?xml version=\"1.0\"?><anyroot>" + entry("ok", "/ressources/stil_42_1_5.png", 20, 30)
                + entry("w0", "/ressources/stil_42_1_6.png", 0, 30) + entry("nourl", "", 20, 30)
                + entry("builtin", ":/smileys/happy.png", 16, 16)
                + entry("other", "/ressources/stil_42_7_7.png", 20, 30)
                + entry("elsewhere", "/ressources/stil_43_1_8.png", 20, 30)
                + entry("nobody", "/ressources/stil_42_99_9.png", 20, 30) + "</anyroot>")
                   .toUtf8());
    file.close();
    KChatShortcuts table(mFix->network()->cache());
    QCOMPARE(table.sequenceOfPicture(QStringLiteral("/ressources/stil_42_1_5.png")), QStringLiteral("ok"));
    QCOMPARE(table.sizeOfSequence(QStringLiteral("ok")), QSize(20, 30));
    for (const char *dropped : {"w0", "nourl", "builtin", "other", "elsewhere", "nobody"})
        QVERIFY2(!table.hasSequence(QString::fromLatin1(dropped)), dropped);
    QCOMPARE(table.pictureMap().size(), 24);
    // The next change leaves only the valid entry in the file.
    table.removeShortcutSequence(QStringLiteral(":p"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(saved.contains("<sequence>ok</sequence>"));
    QVERIFY(!saved.contains("w0") && !saved.contains("other") && !saved.contains("elsewhere"));
}

void TestKChatMessage::savedBytes()
{
    KChatShortcuts *s = shortcuts();
    // Removing a sequence triggers a save, and built-in pictures are not written. With no custom
    // shortcut the result is therefore an empty root element.
    s->removeShortcutSequence(QStringLiteral("=)"));
    QFile file(s->shortcutsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n<shortcuts/>\n"));
    // The file has to be closed before it can be opened again for the second content; opening an
    // open QFile fails.
    file.close();
    // The sequence is chosen for its escaping: the less-than sign and the ampersand are written as
    // entities, while the greater-than sign stays as it is.
    s->addShortcut(QStringLiteral("<&>"), QStringLiteral("/ressources/stil_42_1_1.png"), QSize(10, 12));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n"
                        "<shortcuts>\n"
                        "  <shortcut>\n"
                        "    <sequence>&lt;&amp;></sequence>\n"
                        "    <url>/ressources/stil_42_1_1.png</url>\n"
                        "    <width>10</width>\n"
                        "    <height>12</height>\n"
                        "  </shortcut>\n"
                        "</shortcuts>\n"));
}

// The class carries Q_OBJECT in a source file, so its generated moc code has to be included after
// it, or its meta-object would be missing at link time.
QTEST_MAIN(TestKChatMessage)
#include "tst_kchatmessage.moc"
