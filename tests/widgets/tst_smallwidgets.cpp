#include "widgets/wgroupbox.h"
#include "widgets/wlabel.h"
#include "widgets/wlineedit.h"
#include "widgets/wlineeditbutton.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wrating.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwarning.h"

#include <QLabel>
#include <QTextDocument>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
void moveMouse(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void clickAt(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    moveMouse(widget, pos);
    QTest::mouseClick(widget, button, Qt::NoModifier, pos);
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
        QCOMPARE(box.contentsMargins(), QMargins(10, 35, 15, 2));
        // The toolkit's box measures its frame anew on a title or font change.
        box.setTitle(QStringLiteral("Another title"));
        QFont big = box.font();
        big.setPointSize(big.pointSize() + 6);
        box.setFont(big);
        QCOMPARE(box.contentsMargins(), QMargins(10, 35, 15, 2));
        WGroupBox untitled;
        QCOMPARE(untitled.contentsMargins(), QMargins(10, 35, 15, 2));
        QCOMPARE(untitled.visibility(), 0);
        QVERIFY(untitled.pixmap().isNull());
    }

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
        box.setVisibility(3);
        box.setVisibility(value);
        QCOMPARE(box.visibility(), value);
        QCOMPARE(box.visibilityText(), text);
    }

    void groupBoxPicturesAreThere()
    {
        for (const char *name : {"visible_myuser.png", "visible_users.png", "visible_all.png"})
            QVERIFY2(!QPixmap(QStringLiteral(":/wgroupbox/") + QLatin1String(name)).isNull(), name);
    }

    void labelTooltipOnlyWhenElided()
    {
        WLabel label;
        label.setText(QStringLiteral("Holiday pictures"));
        QCOMPARE(label.sizeHint(),
                 QSize(label.fontMetrics().horizontalAdvance(label.text()) + 6, label.fontMetrics().height() + 3));
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.repaint();
        QCOMPARE(label.toolTip(), QString());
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
        label.resize(30, label.sizeHint().height());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.repaint();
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
        QCOMPARE(rating.sizeHint(), QSize(5 * star.width() + 8, star.height()));
        rating.resize(rating.sizeHint());
        rating.setRating(2);
        QCOMPARE(rating.rating(), 2);
        QVERIFY(!rating.isModified());
        QSignalSpy edited(&rating, &WRating::ratingEdited);
        rating.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rating));

        // The left half of the first star hovers no star: a click there clears the rating.
        moveMouse(&rating, QPoint(star.width() / 2 - 1, 4));
        QCOMPARE(rating.hoverStars(), 0);
        const QPoint fourth((star.width() + 2) * 3 + 3, 4);
        moveMouse(&rating, fourth);
        QCOMPARE(rating.hoverStars(), 4);
        clickAt(&rating, fourth);
        clickAt(&rating, fourth);
        QCOMPARE(edited.count(), 2);
        QCOMPARE(edited.at(0).at(0).toInt(), 4);
        QCOMPARE(edited.at(1).at(0).toInt(), 4);
        QCOMPARE(rating.rating(), 4);
        QVERIFY(rating.isModified());
        clickAt(&rating, QPoint(2, 4));
        QCOMPARE(edited.last().at(0).toInt(), 0);
        QCOMPARE(rating.rating(), 0);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&rating, &leave);
        QCOMPARE(rating.hoverStars(), -1);

        rating.setRating(3);
        QVERIFY(!rating.isModified());
        rating.setReadOnly(true);
        edited.clear();
        clickAt(&rating, fourth);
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
        layout->addStretch();
        warning->setText(QStringLiteral("Short"));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(warning->height(), 20);
        // Markup shows as typed: the text is measured as plain text.
        warning->setText(QStringLiteral("<b>x</b>"));
        QCOMPARE(warning->sizeHint().width(),
                 warning->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")) + 24);

        QStringList words;
        for (int i = 0; i < 40; ++i)
            words << QStringLiteral("warning");
        warning->setText(words.join(QLatin1Char(' ')));
        QTRY_VERIFY(warning->height() > 2 * warning->fontMetrics().height());
        const int tall = warning->height();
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
        QCOMPARE(warning->linkButton(), link);
        QVERIFY(!link->isVisible());
        warning->setClickable(true);
        QCOMPARE(warning->linkButton(), link);
        QVERIFY(link->isVisible());
    }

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
        QLineEdit reference;
        WLineEdit edit(kind);
        WLineEditButton *clear = edit.clearButton();
        WLineEditButton *search = edit.searchButton();
        QVERIFY(clear);
        QCOMPARE(search != nullptr, kind == 2);
        QCOMPARE(clear->isEdgeButton(), kind != 2);
        QCOMPARE(clear->sizeHint(), QSize(19, 19));
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear"));
        QCOMPARE(clear->focusPolicy(), Qt::NoFocus);
        QCOMPARE(clear->cursor().shape(), Qt::ArrowCursor);
        // Typing never runs under the buttons.
        const int buttons = 19 * (kind == 2 ? 2 : 1);
        QCOMPARE(edit.textMargins().right(), reference.textMargins().right() + buttons);
        QCOMPARE(edit.minimumSizeHint(), QSize(8, 8));

        edit.resize(200, 24);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        if (search) {
            QCOMPARE(search->geometry(), QRect(200 - 19, 0, 19, 24));
            QCOMPARE(search->toolTip(), QStringLiteral("Search"));
            QSignalSpy returned(&edit, &QLineEdit::returnPressed);
            QTest::mouseClick(search, Qt::LeftButton);
            QCOMPARE(returned.count(), 1);
        }
        QCOMPARE(clear->geometry(), QRect(200 - buttons, 0, 19, 24));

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
        QApplication::setActiveWindow(&window);
        other->setFocus();
        QVERIFY(!edit->isHintShown());
        edit->setHintText(QStringLiteral("Search user"));
        QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(edit->isHintShown());
        QImage withHint = edit->grab().toImage();
        edit->setHintText(QString());
        QImage without = edit->grab().toImage();
        QVERIFY(withHint != without);
        edit->setHintText(QStringLiteral("Search user"));

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(!edit->isHintShown());
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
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
        QCOMPARE(image.pixelColor(40, 0), QColor(grey, grey, grey));
    }
};

QTEST_MAIN(tst_SmallWidgets)
#include "tst_smallwidgets.moc"
