/*
 * Checks small widgets by effects that can be measured from outside: margins and sizes, tool tips,
 * grabbed pixels, signals and the HTML of the text edits. Each test builds its own widgets, and
 * the class holds no state between them; the free functions above it send mouse events, place a
 * text cursor and find an open link dialog. Tests that depend on a shown window first wait until
 * it is exposed. Results that arrive through the event loop, such as a new layout, a focus change
 * or a deleted dialog, are polled for instead of compared at once.
 */
#include "chat/ui/wchattextedit.h"
#include "widgets/wcolorbutton.h"
#include "widgets/wgroupbox.h"
#include "widgets/wlabel.h"
#include "widgets/wlineedit.h"
#include "widgets/wlineeditbutton.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wlinkedit.h"
#include "widgets/wrating.h"
#include "widgets/wtextinput.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwarning.h"
#include "spin.h"

#include <QAction>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// The event is sent, not posted, so the widget has handled it when this returns. The real pointer
// does not move.
void moveMouse(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Moves first, as a real pointer would, so that a widget which follows the mouse knows the
// position before the press arrives.
void clickAt(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    moveMouse(widget, pos);
    QTest::mouseClick(widget, button, Qt::NoModifier, pos);
}

// The edit's protected drop check, reachable.
class DropEdit : public WChatTextEdit
{
public:
    DropEdit()
        : WChatTextEdit(false)
    { }
    using WChatTextEdit::canInsertFromMimeData;
    using WChatTextEdit::insertFromMimeData;
};

// The edit hands out a copy of its cursor, so the changed copy has to be set back to have an
// effect. Any selection is dropped. Positions count characters of the shown text, not of its HTML.
void putCursor(WTextInput *input, int position)
{
    QTextCursor cursor = input->edit()->textCursor();
    cursor.setPosition(position);
    input->edit()->setTextCursor(cursor);
}

// Returns the first visible link dialog among the program's top-level windows, or null. Hidden
// ones are passed over, since a closed dialog can still exist until it is deleted. The pointer is
// borrowed.
WLinkEdit *openLinkEdit()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<WLinkEdit *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}
} // namespace

// The small widgets: group box, label, rating, tool bar, warning strip and line edits.
class tst_SmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void groupBoxKeepsItsMargins()
    {
        WGroupBox box(QStringLiteral("Account"));
        // Left, top, right, bottom. The same numbers must hold with a title, after a title or font
        // change, and without a title.
        QCOMPARE(box.contentsMargins(), QMargins(10, 35, 15, 2));
        // The toolkit's box measures its frame anew on a title or font change.
        box.setTitle(QStringLiteral("Another title"));
        QFont big = box.font();
        big.setPointSize(big.pointSize() + 6);
        box.setFont(big);
        QCOMPARE(box.contentsMargins(), QMargins(10, 35, 15, 2));
        // A box made without a title also starts with visibility 0 and no picture.
        WGroupBox untitled;
        QCOMPARE(untitled.contentsMargins(), QMargins(10, 35, 15, 2));
        QCOMPARE(untitled.visibility(), 0);
        QVERIFY(untitled.pixmap().isNull());
    }

    // A box in a layout is never narrower than its bold title: the title is never cut,
    // with or without a title picture, at the default font and at twice its size.
    void groupBoxIsWideEnoughForItsTitle_data()
    {
        QTest::addColumn<qreal>("fontScale");
        QTest::addColumn<bool>("picture");
        QTest::newRow("default font") << 1.0 << false;
        QTest::newRow("default font, picture") << 1.0 << true;
        QTest::newRow("twice the font") << 2.0 << false;
    }

    void groupBoxIsWideEnoughForItsTitle()
    {
        QFETCH(qreal, fontScale);
        QFETCH(bool, picture);
        QWidget window;
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        window.setFont(font);
        auto *layout = new QHBoxLayout(&window);
        const QString title = QStringLiteral("Configure the way you want Tessaloom to connect");
        auto *box = new WGroupBox(title, &window);
        new QVBoxLayout(box);
        if (picture)
            box->setPixmap(QPixmap(QStringLiteral(":/wgroupbox/visible_all.png")));
        layout->addWidget(box);
        // Far narrower than the title, so the width the box ends up with comes from the minimum
        // sizes in the layout, not from this request.
        window.resize(50, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The expected title font is the box's own made bold, with its size fixed at 11 points.
        // The size is set after the copy, so it is 11 in the row with the doubled font too.
        QFont bold = box->font();
        bold.setBold(true);
        bold.setPointSize(11);
        // The title starts 12 pixels in; a picture pushes it on by its own width and a gap of 7. A
        // picture 16 wide would put the start at 12 + 16 + 7 = 35. The width is taken in
        // device-independent pixels to match the widget's coordinates on a scaled screen.
        const int titleEnd = 12 + (picture ? box->pixmap().deviceIndependentSize().width() + 7 : 0)
            + QFontMetricsF(bold).horizontalAdvance(title);
        // The right margin must stay free, so it is taken off the width before comparing.
        QVERIFY2(box->width() - box->contentsMargins().right() >= titleEnd,
                 qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(titleEnd)));
    }

    // The values 0 and 4 lie just outside the three that have a text. They are stored as given but
    // yield an empty text.
    void groupBoxVisibility_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("nobody") << 1 << "Visible to: Nobody";
        QTest::newRow("my users") << 2 << "Visible to: My users";
        QTest::newRow("all") << 3 << "Visible to: All";
        QTest::newRow("4") << 4 << "";
    }

    void groupBoxVisibility()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        WGroupBox box(QStringLiteral("Birthday"));
        // Starts from a value that has a text, so a text left over from before would show in the
        // rows that expect none.
        box.setVisibility(3);
        box.setVisibility(value);
        QCOMPARE(box.visibility(), value);
        QCOMPARE(box.visibilityText(), text);
    }

    void groupBoxPicturesAreThere()
    {
        // A pixmap whose resource is missing is null and raises no error, so a lost picture would
        // otherwise go unnoticed. The name is printed on failure.
        for (const char *name : {"visible_myuser.png", "visible_users.png", "visible_all.png"})
            QVERIFY2(!QPixmap(QStringLiteral(":/wgroupbox/") + QLatin1String(name)).isNull(), name);
    }

    void labelTooltipOnlyWhenElided()
    {
        WLabel label;
        label.setText(QStringLiteral("Holiday pictures"));
        // The text's width plus 6 and the font's height plus 3. At this size the text fits whole,
        // which the tool tip checks below rely on.
        QCOMPARE(label.sizeHint(),
                 QSize(label.fontMetrics().horizontalAdvance(label.text()) + 6, label.fontMetrics().height() + 3));
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // repaint() paints at once, where update() would only queue it, so the tool tip can be
        // compared on the next line.
        label.repaint();
        QCOMPARE(label.toolTip(), QString());
        // Half the width cannot hold the text, so it is elided and the tool tip gives it in full.
        // Widening the label again must take the tool tip away.
        label.resize(label.sizeHint().width() / 2, label.height());
        label.repaint();
        QCOMPARE(label.toolTip(), QStringLiteral("Holiday pictures"));
        label.resize(label.sizeHint());
        label.repaint();
        QCOMPARE(label.toolTip(), QString());
    }

    // Names come from contacts' shares: a name that looks like markup stays as typed.
    void labelTooltipShowsMarkupAsTyped()
    {
        WLabel label;
        const QString name = QStringLiteral("<img src=\"http://203.0.113.9/x.png\">Trap");
        label.setText(name);
        // Too narrow for the name, because a label that fits its text has no tool tip to check.
        label.resize(30, label.sizeHint().height());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.repaint();
        // Reads the tool tip the way a rich text display would: if the markup is escaped, the
        // plain text that comes out is the very name that went in.
        QTextDocument shown;
        shown.setHtml(label.toolTip());
        QCOMPARE(shown.toPlainText(), name);
        QVERIFY(!label.toolTip().contains(QStringLiteral("<img")));
    }

    void ratingClicksAndHover()
    {
        WRating rating;
        const QSize star = QPixmap(QStringLiteral(":/wrating/staron.png")).size();
        QVERIFY(!star.isEmpty());
        // Five stars with four gaps of 2 pixels between them, which makes the 8.
        QCOMPARE(rating.sizeHint(), QSize(5 * star.width() + 8, star.height()));
        rating.resize(rating.sizeHint());
        rating.setRating(2);
        QCOMPARE(rating.rating(), 2);
        // A rating set by code does not count as an edit; a click does.
        QVERIFY(!rating.isModified());
        QSignalSpy edited(&rating, &WRating::ratingEdited);
        rating.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rating));

        // The left half of the first star hovers no star: a click there clears the rating.
        moveMouse(&rating, QPoint(star.width() / 2 - 1, 4));
        QCOMPARE(rating.hoverStars(), 0);
        // Stars repeat every width plus 2 pixels, so three steps and 3 more pixels land just
        // inside the fourth. With stars 16 wide that is 18 * 3 + 3 = 57, and the fourth begins at
        // 54.
        const QPoint fourth((star.width() + 2) * 3 + 3, 4);
        moveMouse(&rating, fourth);
        QCOMPARE(rating.hoverStars(), 4);
        clickAt(&rating, fourth);
        // The second click on the same star leaves the rating at 4 but signals again, so listeners
        // must expect repeated values.
        clickAt(&rating, fourth);
        QCOMPARE(edited.count(), 2);
        QCOMPARE(edited.at(0).at(0).toInt(), 4);
        QCOMPARE(edited.at(1).at(0).toInt(), 4);
        QCOMPARE(rating.rating(), 4);
        QVERIFY(rating.isModified());
        // In the left half of the first star, so the rating drops from 4 to 0.
        clickAt(&rating, QPoint(2, 4));
        QCOMPARE(edited.last().at(0).toInt(), 0);
        QCOMPARE(rating.rating(), 0);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&rating, &leave);
        // -1 means that the mouse is not over the stars, unlike 0, which is a hover that would
        // clear the rating.
        QCOMPARE(rating.hoverStars(), -1);

        // Setting a rating also clears the modified mark left by the clicks above.
        rating.setRating(3);
        QVERIFY(!rating.isModified());
        rating.setReadOnly(true);
        edited.clear();
        clickAt(&rating, fourth);
        // A read-only rating does not follow the mouse either, although clickAt() moved it over
        // the fourth star.
        QCOMPARE(rating.hoverStars(), -1);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(rating.rating(), 3);
        // A right click never rates.
        rating.setReadOnly(false);
        clickAt(&rating, fourth, Qt::RightButton);
        QCOMPARE(edited.count(), 0);
    }

    void toolBarLook()
    {
        WToolBar bar;
        QCOMPARE(bar.iconSize(), QSize(16, 16));
        QVERIFY(!bar.isMovable());
        QCOMPARE(bar.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        WToolBar iconsOnly(Qt::ToolButtonIconOnly);
        QCOMPARE(iconsOnly.toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The space is a label holding one blank, which is why it can be found as a child of the
        // bar.
        bar.addSpace();
        auto *gap = bar.findChild<QLabel *>();
        QVERIFY(gap);
        QCOMPARE(gap->text(), QStringLiteral(" "));
    }

    void warningSizeFollowsText()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *warning = new WWarning(&window);
        layout->addWidget(warning);
        // The stretch takes up the spare height, so the warning gets the height its text needs and
        // not a share of the window.
        layout->addStretch();
        warning->setText(QStringLiteral("Short"));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(warning->height(), 20);
        // Markup shows as typed: the text is measured as plain text.
        warning->setText(QStringLiteral("<b>x</b>"));
        // All eight characters count, tags included, plus 24 pixels beside the text. Measured as
        // markup it would be the width of a single x.
        QCOMPARE(warning->sizeHint().width(),
                 warning->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")) + 24);

        // Forty words of seven letters and 39 blanks make 319 characters, far too long for one
        // line in a window 300 wide.
        QStringList words;
        for (int i = 0; i < 40; ++i)
            words << QStringLiteral("warning");
        warning->setText(words.join(QLatin1Char(' ')));
        // The new height reaches the widget through the layout, in the event loop, so it is waited
        // for.
        QTRY_VERIFY(warning->height() > 2 * warning->fontMetrics().height());
        const int tall = warning->height();
        // Twice the width needs fewer lines, so the height must also shrink again and not just
        // grow.
        window.resize(600, 200);
        QTRY_VERIFY(warning->height() < tall);
    }

    void clickableWarningForwardsClicks()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *warning = new WWarning(&window);
        layout->addWidget(warning);
        layout->addStretch();
        warning->setText(QStringLiteral("Your email address is not confirmed"));
        QSignalSpy clicked(warning, &WWarning::clicked);
        // From here on the text is carried by a link button inside the warning, which takes over
        // the current text and the later ones. The warning's own margins fall to zero.
        warning->setClickable(true);
        WLinkButton *link = warning->linkButton();
        QVERIFY(link);
        QVERIFY(link->wordWrap());
        QCOMPARE(link->text(), warning->text());
        QCOMPARE(warning->contentsMargins(), QMargins());
        warning->setText(QStringLiteral("Please confirm your email address"));
        QCOMPARE(link->text(), warning->text());
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The click goes to the link, and the warning passes it on as its own signal, once.
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(30, link->height() / 2));
        QCOMPARE(clicked.count(), 1);

        QStringList words;
        for (int i = 0; i < 40; ++i)
            words << QStringLiteral("confirm");
        const int before = warning->height();
        warning->setText(words.join(QLatin1Char(' ')));
        QTRY_VERIFY(warning->height() > before);

        // Off again: the link stays made but hides.
        warning->setClickable(false);
        // The same link object is kept when the warning is switched off and on, so a pointer to it
        // stays valid and no second link appears.
        QCOMPARE(warning->linkButton(), link);
        QVERIFY(!link->isVisible());
        warning->setClickable(true);
        QCOMPARE(warning->linkButton(), link);
        QVERIFY(link->isVisible());
    }

    // Kind 2 has a search button beside the clear button; kinds 0 and 1 have the clear button
    // alone.
    void lineEditButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("filter") << 1;
        QTest::newRow("search") << 2;
        QTest::newRow("plain") << 0;
    }

    void lineEditButtons()
    {
        QFETCH(int, kind);
        // A plain line edit gives the text margins that the toolkit uses here, so the test
        // measures what the buttons add.
        QLineEdit reference;
        WLineEdit edit(kind);
        WLineEditButton *clear = edit.clearButton();
        WLineEditButton *search = edit.searchButton();
        QVERIFY(clear);
        QCOMPARE(search != nullptr, kind == 2);
        // The clear button is at the edge unless the search button has taken that place.
        QCOMPARE(clear->isEdgeButton(), kind != 2);
        QCOMPARE(clear->sizeHint(), QSize(19, 19));
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear"));
        QCOMPARE(clear->focusPolicy(), Qt::NoFocus);
        QCOMPARE(clear->cursor().shape(), Qt::ArrowCursor);
        // Typing never runs under the buttons.
        const int buttons = 19 * (kind == 2 ? 2 : 1);
        // 19 pixels for each button: 38 for the search kind, 19 for the others.
        QCOMPARE(edit.textMargins().right(), reference.textMargins().right() + buttons);
        QCOMPARE(edit.minimumSizeHint(), QSize(8, 8));

        edit.resize(200, 24);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        if (search) {
            // In an edit 200 wide the search button starts at 181. The clear button then starts at
            // 162, or at 181 where it is alone.
            QCOMPARE(search->geometry(), QRect(200 - 19, 0, 19, 24));
            QCOMPARE(search->toolTip(), QStringLiteral("Search"));
            QSignalSpy returned(&edit, &QLineEdit::returnPressed);
            // Clicking the search button counts as pressing Return, so users of the edit need to
            // handle just one signal.
            QTest::mouseClick(search, Qt::LeftButton);
            QCOMPARE(returned.count(), 1);
        }
        QCOMPARE(clear->geometry(), QRect(200 - buttons, 0, 19, 24));

        // The clear button shows only while there is text: hidden at first, shown after the first
        // key, hidden again once the text is cleared.
        QVERIFY(!clear->isVisible());
        QSignalSpy cleared(&edit, &WLineEdit::clearClicked);
        edit.setFocus();
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(clear->isVisible());
        QTest::keyClicks(&edit, QStringLiteral("bc"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(edit.text(), QString());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!clear->isVisible());
    }

    void lineEditHint()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new WLineEdit(1, &window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A widget gains the focus only in the active window, and the hint depends on the focus.
        QApplication::setActiveWindow(&window);
        other->setFocus();
        // The edit is empty and without focus, but no hint text is set yet, so there is nothing to
        // show.
        QVERIFY(!edit->isHintShown());
        edit->setHintText(QStringLiteral("Search user"));
        QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(edit->isHintShown());
        // isHintShown() reports a state; the two pictures prove that the hint is really painted,
        // as only the hint text differs between them.
        QImage withHint = edit->grab().toImage();
        edit->setHintText(QString());
        QImage without = edit->grab().toImage();
        QVERIFY(withHint != without);
        // Set again after the comparison, so that the focus and the text are what hide the hint
        // below.
        edit->setHintText(QStringLiteral("Search user"));

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(!edit->isHintShown());
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        // The edit has no focus now, so the text alone must keep the hint hidden.
        edit->setText(QStringLiteral("bob"));
        QVERIFY(!edit->isHintShown());
    }

    void flatLineEdit()
    {
        QLineEdit reference;
        WLineEdit edit(1);
        const QMargins before = edit.textMargins();
        edit.setFlat(true);
        QVERIFY(edit.isFlat());
        QVERIFY(!edit.hasFrame());
        // Going flat adds 3 pixels on the left and right to the margins already there, including
        // the room kept for the clear button.
        QCOMPARE(edit.textMargins(), before + QMargins(3, 0, 3, 0));
        QCOMPARE(edit.palette().color(QPalette::Base), QColor(Qt::transparent));
        QCOMPARE(edit.palette().color(QPalette::Window), QColor(Qt::transparent));
        // Again: nothing changes, the margins are not widened twice.
        edit.setFlat(true);
        QCOMPARE(edit.textMargins(), before + QMargins(3, 0, 3, 0));
        // Off only stores the flag.
        edit.setFlat(false);
        QVERIFY(!edit.isFlat());
        QCOMPARE(edit.textMargins(), before + QMargins(3, 0, 3, 0));
        edit.setFlat(true);
        // Switching off left the first 3 pixels in place, so switching on again adds another 3 and
        // makes 6 on each side.
        QCOMPARE(edit.textMargins(), before + QMargins(6, 0, 6, 0));
    }

    // A flat filter holding text draws its border darker; emptied, light again.
    void flatFilterBorder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("grey");
        QTest::newRow("filter empty") << 1 << "" << 160;
        QTest::newRow("filter with text") << 1 << "bob" << 100;
        // The darker border belongs to the filter kind; a search edit with the same text stays
        // light.
        QTest::newRow("search with text") << 2 << "bob" << 160;
    }

    void flatFilterBorder()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, grey);
        WLineEdit edit(kind);
        edit.setFlat(true);
        edit.setText(text);
        edit.resize(120, 24);
        const QImage image = edit.grab().toImage();
        // A pixel in the top row, away from the corners and from the clear button, which starts at
        // 120 - 19 = 101.
        QCOMPARE(image.pixelColor(40, 0), QColor(grey, grey, grey));
    }

    // The reduction of the edit's HTML, written from its rules: one paragraph with the
    // body's style, later paragraphs bare, no font family or size anywhere.
    void simplifiedHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("simplified");
        const QString head =
            QStringLiteral("<html><head><style>p { x:1; }</style></head><body style=\" "
                           "font-family:'Sans'; font-size:9pt; font-weight:400; font-style:normal;\">\n");
        // The paragraph's own margin gives way to the body's style. Family and size are cut out,
        // but the blanks around them stay, which leaves three blanks before the weight; the
        // comparison is exact, so they matter.
        QTest::newRow("one paragraph") << head + "<p style=\" margin-top:0px;\">hello</p></body></html>"
                                       << "<p style=\"   font-weight:400; font-style:normal;\">hello</p>";
        // A span keeps its weight and colour. The cuts leave two blanks before the weight and two
        // before the colour.
        QTest::newRow("spans lose their fonts")
            << head
                + "<p style=\" margin-top:0px;\">a <span style=\" font-family:'Serif'; font-weight:700; "
                  "font-size:12pt; color:#ff0000;\">b</span></p></body></html>"
            << "<p style=\"   font-weight:400; font-style:normal;\">a <span style=\"  font-weight:700;  "
               "color:#ff0000;\">b</span></p>";
        // The second paragraph loses its alignment and style, while the line break between the two
        // stays.
        QTest::newRow("later paragraphs bare")
            << head
                + "<p style=\" margin-top:0px;\">one</p>\n<p align=\"center\" style=\" margin:0;\">two</p></body></html>"
            << "<p style=\"   font-weight:400; font-style:normal;\">one</p>\n<p>two</p>";
        // Without a paragraph the result is still one, empty, with the body's style; an empty
        // input gives the same with an empty style. Callers get a paragraph in either case.
        QTest::newRow("no paragraph") << QStringLiteral("<body style=\"color:red;\">")
                                      << "<p style=\"color:red;\"></p>";
        QTest::newRow("nothing") << QString() << "<p style=\"\"></p>";
    }

    void simplifiedHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, simplified);
        QCOMPARE(WChatTextEdit::simplifyHtml(html), simplified);
    }

    void textInputGivesSimplifiedHtml()
    {
        WTextInput input(true);
        // The text is read as HTML here: the entity becomes a plain ampersand and the tags do not
        // show.
        input.setText(QStringLiteral("Tom &amp; <b>Jerry</b>"));
        QCOMPARE(input.toPlainText(), QStringLiteral("Tom & Jerry"));
        const QString html = input.simplifiedHtml();
        QVERIFY2(html.startsWith(QLatin1String("<p style=\"")) && html.endsWith(QLatin1String("</p>")),
                 qPrintable(html));
        QVERIFY2(!html.contains(QLatin1String("font-family")) && !html.contains(QLatin1String("font-size")),
                 qPrintable(html));
        // On the way out the ampersand is escaped again, and the bold tag has become a span with a
        // weight, the form in which the text document writes it.
        QVERIFY2(html.contains(QLatin1String("Tom &amp; <span style=\" font-weight:700;\">Jerry</span>")),
                 qPrintable(html));
        // Plain text stays plain.
        input.setText(QStringLiteral("1 < 2"));
        QCOMPARE(input.toPlainText(), QStringLiteral("1 < 2"));
    }

    void textInputControlsFollowTheFormat()
    {
        WTextInput input(true);
        QCOMPARE(input.toolBar()->actions().size(), 5);
        QCOMPARE(input.boldAction()->text(), QStringLiteral("Bold (Ctrl+B)"));
        QCOMPARE(input.linkAction()->toolTip(), QStringLiteral("Add link (Ctrl+L)"));
        QVERIFY(input.sizeHint() == QSize(-1, -1));
        // Typing into the empty input takes the controls' format.
        input.boldAction()->trigger();
        // There is no text yet to take a format from, so the typed letter shows whether the bold
        // control reached the edit.
        QTest::keyClicks(input.edit(), QStringLiteral("x"));
        QVERIFY(input.toHtml().contains(QLatin1String("font-weight:700")));

        WTextInput shown(true);
        shown.setText(QStringLiteral("<b>bold</b> <i><font color=\"#ff0000\">red</font></i> "
                                     "<a href=\"https://example.org\">link</a>"));
        // The shown text is "bold red link": bold covers positions 0 to 4, red 5 to 8 and the link
        // 9 to 13. Positions 2, 7 and 12 lie inside one word each.
        putCursor(&shown, 2);
        QVERIFY(shown.boldAction()->isChecked());
        QVERIFY(!shown.italicAction()->isChecked());
        putCursor(&shown, 7);
        QVERIFY(!shown.boldAction()->isChecked());
        QVERIFY(shown.italicAction()->isChecked());
        QCOMPARE(shown.colorButton()->color(), QColor(255, 0, 0));
        // Inside a link the controls stay, and the edit's format becomes theirs.
        putCursor(&shown, 12);
        // Still checked from the red word, although the link is not italic.
        QVERIFY(shown.italicAction()->isChecked());
        QVERIFY(!shown.edit()->currentCharFormat().isAnchor());
        QTest::keyClicks(shown.edit(), QStringLiteral("z"));
        QTextCursor typed = shown.edit()->textCursor();
        // The z went in at 12, and a cursor's format is that of the character before it, so
        // position 13 reads the z and not the link's k.
        typed.setPosition(13);
        QVERIFY(!typed.charFormat().isAnchor());
    }

    void textInputAddsLinks()
    {
        WTextInput input(true);
        input.setText(QStringLiteral("see example.org now"));
        QTextCursor cursor = input.edit()->textCursor();
        cursor.setPosition(4);
        // Selects from 4 to 15, the eleven characters of "example.org", which the dialog then
        // offers as the address.
        cursor.setPosition(15, QTextCursor::KeepAnchor);
        input.edit()->setTextCursor(cursor);
        input.linkAction()->trigger();
        // A guarded pointer turns null when the dialog is deleted, which is how the wait below
        // sees that it is gone.
        QPointer<WLinkEdit> dialog = openLinkEdit();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Add link"));
        QCOMPARE(dialog->addressEdit()->text(), QStringLiteral("example.org"));
        QCOMPARE(dialog->addressEdit()->maxLength(), 300);
        QCOMPARE(dialog->textEdit()->maxLength(), 300);
        QPushButton *ok = dialog->buttonBox()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        // An empty text shows the address.
        ok->click();
        QVERIFY(input.toHtml().contains(QLatin1String("<a href=\"example.org\"")));
        QVERIFY(input.toPlainText().contains(QLatin1String("example.org")));
        // The dialog is deleted in the event loop after Ok. Waiting for it keeps openLinkEdit()
        // from finding the old one further down.
        QTRY_VERIFY(!dialog);

        // Without a selection the address starts empty and Ok waits for one.
        putCursor(&input, 0);
        input.linkAction()->trigger();
        dialog = openLinkEdit();
        QVERIFY(dialog);
        // Fetched again, as the earlier button went with its dialog.
        ok = dialog->buttonBox()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        QSignalSpy accepted(dialog.data(), &WLinkEdit::linkAccepted);
        // Called directly, past the disabled button: an empty address must not be accepted this
        // way either.
        dialog->acceptLink();
        QCOMPARE(accepted.count(), 0);
        QTest::keyClicks(dialog->addressEdit(), QStringLiteral("https://a.example/?q=\"x\""));
        QTest::keyClicks(dialog->textEdit(), QStringLiteral("<b>not bold</b>"));
        QVERIFY(ok->isEnabled());
        ok->click();
        QCOMPARE(accepted.count(), 1);
        // The text is shown as typed, markup and all.
        QVERIFY(input.toPlainText().contains(QLatin1String("<b>not bold</b>")));
        // The quotes typed in the address come back escaped; bare ones would end the attribute
        // early.
        QVERIFY(input.toHtml().contains(QLatin1String("href=\"https://a.example/?q=&quot;x&quot;\"")));
        dialog->close();
    }

    void chatEditReturnAndDrops()
    {
        DropEdit edit;
        QSignalSpy sent(&edit, &WChatTextEdit::returnPressed);
        // Return and the keypad's Enter both send, and neither adds anything to the text.
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(sent.count(), 2);
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(sent.count(), 2);
        edit.setSendOnReturn(false);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(sent.count(), 2);
        // A line break, then a new paragraph.
        QCOMPARE(edit.toPlainText(), QStringLiteral("\n\n"));
        // Shift+Return breaks the line within its paragraph, while Return with sending off starts
        // a new one. The plain text shows both as line breaks, so the block count tells them
        // apart.
        QCOMPARE(edit.document()->blockCount(), 2);

        QMimeData image;
        image.setImageData(QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(edit.canInsertFromMimeData(&image));
        edit.setAcceptImages(false);
        QVERIFY(!edit.canInsertFromMimeData(&image));
        QMimeData urls;
        urls.setUrls({QUrl(QStringLiteral("https://example.org/a"))});
        // Refusing images leaves addresses acceptable.
        QVERIFY(edit.canInsertFromMimeData(&urls));

        // A dropped web address becomes a link to itself.
        edit.clear();
        edit.insertFromMimeData(&urls);
        QVERIFY(edit.toHtml().contains(QLatin1String("<a href=\"https://example.org/a\"")));
    }

    void colorButtonSignalsChanges()
    {
        WColorButton button;
        QCOMPARE(button.color(), QColor(Qt::black));
        QCOMPARE(button.defaultAction()->text(), QStringLiteral("Text color (Ctrl+F)"));
        QVERIFY(!button.defaultAction()->icon().isNull());
        QSignalSpy changed(&button, &WColorButton::colorChanged);
        // Black is already the colour, so setting it is no change and gives no signal. Of the two
        // calls with red below, only the first one signals.
        button.setColor(Qt::black);
        QCOMPARE(changed.count(), 0);
        button.setColor(Qt::red);
        button.setColor(Qt::red);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(tst_SmallWidgets)
#include "tst_smallwidgets.moc"
