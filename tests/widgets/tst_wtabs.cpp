/*
 * Checks a tab bar and the paged widget built on it, from plain index bookkeeping up to mouse
 * clicks and hand-built drag events. The table tests replay short step strings on a bare bar and
 * then compare the current index and the tab texts. The drag test sends its events straight to the
 * bar and stretches or shortens the bar's own timer, so that the wait before a switch can be
 * observed. Spies on currentChanged tell silent changes made by code from those made by a click or
 * a held drag.
 */
#include "spin.h"
#include "widgets/wtabs.h"
#include "widgets/wtabsbar.h"

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QtMath>
#include <QtTest>

namespace {
// Steps of a table: "a<text>" adds, "i<index><text>" inserts, "r<index>" removes.
void apply(WTabsBar &bar, const QString &step)
{
    // A step must hold at least one character. The verb "s<index>" sets the current tab. Inserting
    // reads exactly one digit, so "i2C" puts C at index 2, while "r" and "s" take the whole rest
    // as the number. An unknown verb does nothing.
    const QChar verb = step.at(0);
    if (verb == QLatin1Char('a'))
        bar.addTab(step.mid(1), QVariant());
    else if (verb == QLatin1Char('i'))
        bar.insertTab(step.mid(1, 1).toInt(), step.mid(2), QVariant());
    else if (verb == QLatin1Char('r'))
        bar.removeTab(step.mid(1).toInt());
    else if (verb == QLatin1Char('s'))
        bar.setCurrentTab(step.mid(1).toInt());
}

// Sends one event synchronously, so the bar's state can be checked as soon as this returns. An
// enter has to be accepted and a move has to come back unaccepted. QVERIFY returns from this
// helper only: a failure is recorded and the calling test runs on.
void drag(QWidget *target, QEvent::Type type, const QPoint &pos, QMimeData *data)
{
    // A leave event carries neither position nor data, so both arguments are ignored here.
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return;
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        return;
    }
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY(!move.isAccepted());
}
} // namespace

// The object page's tabs: current-index rules, clicks, and switching under a drag.
class tst_WTabs : public QObject
{
    Q_OBJECT

private slots:
    void currentIndexRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("added tabs select none") << QStringList{"aA", "aB"} << -1 << QStringList{"A", "B"};
        // Adding leaves the index at -1, but an insert into a bar without a current tab selects
        // tab 0, not the new tab: C lands at 2 and A becomes current.
        QTest::newRow("insert without current selects 0")
            << QStringList{"aA", "aB", "i2C"} << 0 << QStringList{"A", "B", "C"};
        // The index follows the tab and not the position: B is current at 1, C goes in at 0, and B
        // is now at 2. An insert at the current index itself shifts it in the same way.
        QTest::newRow("insert before current")
            << QStringList{"aA", "aB", "s1", "i0C"} << 2 << QStringList{"C", "A", "B"};
        QTest::newRow("insert at current") << QStringList{"aA", "aB", "s1", "i1C"} << 2 << QStringList{"A", "C", "B"};
        QTest::newRow("insert after current")
            << QStringList{"aA", "aB", "s0", "i1C"} << 0 << QStringList{"A", "C", "B"};
        QTest::newRow("remove before current")
            << QStringList{"aA", "aB", "aC", "s2", "r0"} << 1 << QStringList{"B", "C"};
        // No neighbour takes over when the current tab goes; the index falls back to -1.
        QTest::newRow("remove current") << QStringList{"aA", "aB", "aC", "s1", "r1"} << -1 << QStringList{"A", "C"};
        QTest::newRow("remove after current")
            << QStringList{"aA", "aB", "aC", "s0", "r2"} << 0 << QStringList{"A", "B"};
        QTest::newRow("remove out of range") << QStringList{"aA", "s0", "r4"} << 0 << QStringList{"A"};
    }

    void currentIndexRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, current);
        QFETCH(QStringList, texts);
        WTabsBar bar;
        // Attached before the first step, so that a signal from any add, insert, remove or select
        // would be counted.
        QSignalSpy changed(&bar, &WTabsBar::currentChanged);
        for (const QString &step : steps)
            apply(bar, step);
        QCOMPARE(bar.currentTab(), current);
        QStringList shown;
        for (int i = 0; i < bar.count(); ++i)
            shown << bar.tabText(i);
        QCOMPARE(shown, texts);
        // Only the user's choices are signalled.
        QCOMPARE(changed.count(), 0);
    }

    void widthsAndHits()
    {
        WTabsBar bar;
        QSignalSpy widened(&bar, &WTabsBar::minimumWidthChanged);
        bar.addTab(QStringLiteral("News"), 7);
        bar.addTab(QStringLiteral("Profile"), QStringLiteral("p"));
        QCOMPARE(widened.count(), 2);
        const QFontMetricsF metrics(bar.font());
        // A tab is its text's advance rounded up, plus 24 pixels, and the first tab starts at x =
        // 91. An advance of 30.2 would give 31 + 24 = 55 pixels, covering x = 91 to 145.
        const int w0 = qCeil(metrics.horizontalAdvance(QStringLiteral("News"))) + 24;
        const int w1 = qCeil(metrics.horizontalAdvance(QStringLiteral("Profile"))) + 24;
        QCOMPARE(bar.minimumWidth(), 91 + w0 + w1);
        QCOMPARE(bar.height(), bar.fontMetrics().lineSpacing() + 10);
        QCOMPARE(bar.tabData(0).toInt(), 7);
        QCOMPARE(bar.tabData(1).toString(), QStringLiteral("p"));
        bar.resize(400, bar.height());
        // Each tab owns its left edge but not its right one: 90 is still outside, 91 + w0 - 1 is
        // the last pixel of tab 0 and 91 + w0 already belongs to tab 1.
        QCOMPARE(bar.tabAt(QPoint(90, 5)), -1);
        QCOMPARE(bar.tabAt(QPoint(91, 5)), 0);
        QCOMPARE(bar.tabAt(QPoint(91 + w0 - 1, 5)), 0);
        QCOMPARE(bar.tabAt(QPoint(91 + w0, 5)), 1);
        QCOMPARE(bar.tabAt(QPoint(91 + w0 + w1, 5)), -1);
        QCOMPARE(bar.tabAt(QPoint(400, 5)), -1);

        // Every tab is wide enough for its whole text, however the font rounds.
        bar.addTab(QStringLiteral("Users"), 2);
        const QStringList texts{QStringLiteral("News"), QStringLiteral("Profile"), QStringLiteral("Users")};
        // elidedText() returns the text unchanged only if it fits, so the comparison fails as soon
        // as a tab is a pixel too narrow. The 24 pixels of padding are taken off first.
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(bar.fontMetrics().elidedText(texts.at(i), Qt::ElideRight, bar.tabRect(i).width() - 24),
                     texts.at(i));
    }

    void clicksPickTabs()
    {
        WTabs tabs;
        QSignalSpy changed(&tabs, &WTabs::currentChanged);
        auto *news = new QLabel(QStringLiteral("news"));
        auto *profile = new QLabel(QStringLiteral("profile"));
        auto *chat = new QLabel(QStringLiteral("chat"));
        QCOMPARE(tabs.addTab(news, QStringLiteral("News")), 0);
        QCOMPARE(tabs.addTab(profile, QStringLiteral("Profile")), 1);
        // Index 9 lies past the two existing tabs, so the page is appended and the index really
        // used, 2, is returned.
        QCOMPARE(tabs.insertTab(9, chat, QStringLiteral("Chat"), 3), 2);
        QCOMPARE(tabs.tabData(2).toInt(), 3);
        QCOMPARE(tabs.minimumWidth(), tabs.tabBar()->minimumWidth());
        QCOMPARE(tabs.contentsMargins(), QMargins(1, tabs.tabBarHeight(), 1, 1));
        tabs.setCurrentIndex(0);
        QCOMPARE(changed.count(), 0);
        tabs.resize(500, 300);
        tabs.show();
        // The mouse clicks and the geometry check below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        WTabsBar *bar = tabs.tabBar();
        QCOMPARE(bar->geometry(), QRect(0, 0, 500, tabs.tabBarHeight()));

        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
        QCOMPARE(tabs.currentIndex(), 2);
        QCOMPARE(tabs.currentWidget(), chat);
        QCOMPARE(bar->currentTab(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 2);
        // The current tab again, left of the tabs, past the last tab: nothing.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
        // QRect::right() is the last pixel inside the tab, so this point lies five pixels beyond
        // it.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->tabRect(2).right() + 5, 5));
        QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, bar->tabRect(0).center());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tabs.currentIndex(), 2);

        // Removing a page before the current one keeps the same page selected.
        tabs.removeTab(news);
        // The page is deleted here after its removal, so removeTab() must leave it alive. Chat
        // moves from index 2 to 1.
        delete news;
        QCOMPARE(bar->count(), 2);
        QCOMPARE(bar->currentTab(), 1);
        QCOMPARE(tabs.currentWidget(), chat);
        // Removing the current page leaves no tab selected.
        tabs.removeTab(chat);
        delete chat;
        QCOMPARE(bar->currentTab(), -1);
        QCOMPARE(changed.count(), 1);
    }

    void hoverFollowsTheMouse()
    {
        WTabsBar bar;
        bar.addTab(QStringLiteral("News"), QVariant());
        bar.addTab(QStringLiteral("Profile"), QVariant());
        bar.resize(400, bar.height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseMove(&bar, bar.tabRect(1).center());
        // Mouse moves can reach the widget through the window system with a delay, hence the
        // polling. The leave event further down is sent directly and can be compared at once.
        QTRY_COMPARE(bar.hoveredTab(), 1);
        QTest::mouseMove(&bar, QPoint(10, 5));
        QTRY_COMPARE(bar.hoveredTab(), -1);
        QTest::mouseMove(&bar, bar.tabRect(0).center());
        QTRY_COMPARE(bar.hoveredTab(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&bar, &leave);
        QCOMPARE(bar.hoveredTab(), -1);
    }

    void dragHeldOverATabSwitches()
    {
        WTabs tabs;
        tabs.addTab(new QLabel(QStringLiteral("one")), QStringLiteral("One"));
        tabs.addTab(new QLabel(QStringLiteral("two")), QStringLiteral("Two"));
        tabs.addTab(new QLabel(QStringLiteral("three")), QStringLiteral("Three"));
        tabs.setCurrentIndex(0);
        tabs.resize(500, 300);
        WTabsBar *bar = tabs.tabBar();
        QTimer *timer = bar->dragTimer();
        // Long enough that the timer cannot run out during the two waits of 300 ms, which leaves
        // its remaining time free to be measured.
        timer->setInterval(5000);
        // A coarse timer of five seconds may wander by a quarter of a second.
        timer->setTimerType(Qt::PreciseTimer);
        QSignalSpy changed(&tabs, &WTabs::currentChanged);
        QMimeData data;
        data.setText(QStringLiteral("kobject/user"));

        // x = 20 is left of the first tab, so entering and moving here must not start the wait.
        drag(bar, QEvent::DragEnter, QPoint(20, 5), &data);
        drag(bar, QEvent::DragMove, QPoint(20, 5), &data);
        QVERIFY(!timer->isActive());
        drag(bar, QEvent::DragMove, bar->tabRect(1).center(), &data);
        QVERIFY(timer->isActive());
        QCOMPARE(bar->hoveredTab(), 1);
        // Onto another tab before the time is up: the wait starts again there.
        QTest::qWait(300);
        // Had the timer kept running from tab 1, at most about 4700 ms would be left; a restart
        // puts it back near 5000. The limit of 4800 separates the two.
        drag(bar, QEvent::DragMove, bar->tabRect(2).center(), &data);
        QCOMPARE(bar->hoveredTab(), 2);
        QVERIFY2(timer->remainingTime() > 4800, qPrintable(QString::number(timer->remainingTime())));
        // Moves within one tab do not restart it.
        QTest::qWait(300);
        drag(bar, QEvent::DragMove, bar->tabRect(2).center() + QPoint(3, 0), &data);
        QVERIFY2(timer->remainingTime() < 4800, qPrintable(QString::number(timer->remainingTime())));
        QCOMPARE(changed.count(), 0);
        // Changing the interval of a running QTimer restarts it with the new value, so the switch
        // to tab 2 now comes after about 50 ms.
        timer->setInterval(50);
        QVERIFY(TestWait::spin([&] { return changed.count() == 1; }));
        QCOMPARE(tabs.currentIndex(), 2);
        QCOMPARE(bar->currentTab(), 2);

        // Leaving the bar cancels; so does moving off the tabs.
        drag(bar, QEvent::DragMove, bar->tabRect(1).center(), &data);
        QVERIFY(timer->isActive());
        drag(bar, QEvent::DragLeave, QPoint(), &data);
        QVERIFY(!timer->isActive());
        QCOMPARE(bar->hoveredTab(), -1);
        drag(bar, QEvent::DragEnter, QPoint(20, 5), &data);
        drag(bar, QEvent::DragMove, bar->tabRect(0).center(), &data);
        QVERIFY(timer->isActive());
        drag(bar, QEvent::DragMove, QPoint(30, 5), &data);
        QVERIFY(!timer->isActive());
        // More than twice the 50 ms interval, so a timer that was still running would have
        // switched the tab by now.
        QTest::qWait(120);
        QCOMPARE(tabs.currentIndex(), 2);
        QCOMPARE(changed.count(), 1);
    }

    void defaultDragWaitIsASecond()
    {
        WTabsBar bar;
        QTimer *timer = bar.dragTimer();
        // The drag test sets its own interval, so the default is checked on a fresh bar. Being
        // single-shot, the timer fires once for each start and does not repeat under a drag that
        // stays put.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(timer->isSingleShot());
    }
};

QTEST_MAIN(tst_WTabs)
#include "tst_wtabs.moc"
