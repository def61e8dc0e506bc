/*
 * Drives a breadcrumb view, a navigation bar and a shortcut bar with made-up mouse events and
 * changed actions, and checks what they show and which signals they send. The breadcrumb tests set
 * a path, read back the resulting crumbs and their widths, then press and release at points worked
 * out from those widths. The navigation bar tests move a history object and watch the buttons,
 * then check that requests leave through the bar's own signals. The shortcut bar tests compare
 * each button with the action behind it, also when the bar is too narrow for all texts. Tests that
 * click first show the widget and wait until it is exposed.
 */
#include "mainwindow/knavhistory.h"
#include "mainwindow/ui/wnav.h"
#include "mainwindow/ui/wpath.h"
#include "mainwindow/ui/wshortcutbar.h"
#include "widgets/wbarbutton.h"
#include "spin.h"

#include <QAction>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

// The navigation bar with its breadcrumb, and the shortcut bar.
class tst_WNav : public QObject
{
    Q_OBJECT
public slots:
    // A public slot, because QtTest runs the private slots as test functions and would take this
    // one for a test.
    void countClick() { ++mClicks; }

private slots:
    // QtTest pairs a function with the one of the same name plus _data: the latter fills a table,
    // and the test then runs once for each row.
    void crumbs_data();
    void crumbs();
    void clickAsksForTheCrumbWithTheNextName_data();
    void clickAsksForTheCrumbWithTheNextName();
    void releaseElsewhereRequestsNothing_data();
    void releaseElsewhereRequestsNothing();
    void narrowRowHidesCrumbsBehindTheUpArrow();
    void historyButtonsFollowTheHistory();
    void buttonsAndBreadcrumbTalkThroughTheBar();
    void shortcutButtonFollowsItsAction_data();
    void shortcutButtonFollowsItsAction();
    void shortcutButtonsRunTheirActionOnce();
    void narrowShortcutBarCutsNoText();

private:
    // One test object serves all test functions, so the count carries over from one to the next; a
    // test that reads it sets it to 0 first.
    int mClicks = 0;
};

namespace {
// Sends one event straight to the widget and returns once it is handled, so the crumb flags can be
// read on the next line. The held buttons are those after the event: a press includes its own
// button, a release no longer does.
void mouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The middle of the slot of the crumb at an index, with nothing hidden.
QPoint crumbCentre(const WPath &path, int index)
{
    // With widths 60 and 40, index 1 gives x = 60 + 40 / 2 = 80. Once crumbs are hidden the first
    // slot has another width and this sum no longer fits.
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += path.items().at(i).width;
    return QPoint(x + path.items().at(index).width / 2, path.height() / 2);
}

// Moves without a button first, so that the crumb is already hovered when the press arrives.
void click(QWidget *widget, const QPoint &pos)
{
    mouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
} // namespace

void tst_WNav::crumbs_data()
{
    // A segment is an id, a colon and a name; the crumb shows the name, and its path runs from the
    // page up to and including that segment. The page in front may differ between the last crumb
    // and its parents.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("a profile's parents are shown as users")
        << "profile://-1:All users/3:Friends/12:Bob" << QStringList{"All users", "Friends", "Bob"}
        << QStringList{"users://-1:All users", "users://-1:All users/3:Friends",
                       "profile://-1:All users/3:Friends/12:Bob"};
    QTest::newRow("folders below my own user") << "folders://?/?/12:Bob/Music" << QStringList{"Bob", "Music"}
                                               << QStringList{"folders://?/?/12:Bob", "folders://?/?/12:Bob/Music"};
    QTest::newRow("a search's parents are shown as folders")
        << "search://-1:All users/3:Friends" << QStringList{"All users", "Friends"}
        << QStringList{"folders://-1:All users", "search://-1:All users/3:Friends"};
    QTest::newRow("other pages keep their name")
        << "chat://-1:All users/3:Friends" << QStringList{"All users", "Friends"}
        << QStringList{"chat://-1:All users", "chat://-1:All users/3:Friends"};
    // With "?" segments only, no crumb is left, which is a valid empty row and not an error.
    QTest::newRow("all segments not given") << "profile://?/?/?" << QStringList{} << QStringList{};
    QTest::newRow("nothing after the page") << "news://" << QStringList{} << QStringList{};
    QTest::newRow("no page mark") << "news" << QStringList{} << QStringList{};
    // The split is at the first colon: "7:a:b" shows "a:b", while "-1" has no colon and is shown
    // whole.
    QTest::newRow("a segment without a colon is shown in full, a second colon kept")
        << "users://-1/7:a:b" << QStringList{"-1", "a:b"} << QStringList{"users://-1", "users://-1/7:a:b"};
    // The empty name still takes a crumb of its own, so the crumb positions keep matching the
    // segments.
    QTest::newRow("an id alone gives an empty crumb")
        << "users://-1:/3:Friends" << QStringList{"", "Friends"} << QStringList{"users://-1:", "users://-1:/3:Friends"};
    // The double slash encloses a segment of no characters; its crumb's path is the parent's path
    // plus a closing slash.
    QTest::newRow("empty segments are kept")
        << "folders://?/?/12:Bob//Music" << QStringList{"Bob", "", "Music"}
        << QStringList{"folders://?/?/12:Bob", "folders://?/?/12:Bob/", "folders://?/?/12:Bob//Music"};
}

void tst_WNav::crumbs()
{
    QFETCH(QString, path);
    QFETCH(QStringList, names);
    QFETCH(QStringList, paths);

    WPath view;
    // A longer path before: nothing of it may stay.
    view.setPath(QStringLiteral("folders://?/?/1:me/a/b/c/d"));
    view.setPath(path);
    // Collects the crumbs into plain lists, so that a failed comparison covers the whole row at
    // once, including a wrong number of crumbs.
    QStringList shownNames, shownPaths, nextNames;
    int width = 0;
    for (const WPathItem &item : view.items()) {
        shownNames << item.name;
        shownPaths << item.path;
        nextNames << item.nextName;
        width += item.width;
    }
    QCOMPARE(shownNames, names);
    QCOMPARE(shownPaths, paths);
    // Each crumb names the one after it, the child its place selects.
    QCOMPARE(nextNames, names.isEmpty() ? QStringList() : names.mid(1) << QString());
    // The arrow flag marks a crumb that has another after it: with three names, crumbs 0 and 1
    // carry it and crumb 2 does not. Each crumb must be wide enough for its name plus at least 8
    // pixels.
    for (int i = 0; i < view.items().size(); ++i) {
        const WPathItem item = view.items().at(i);
        const bool arrow = i < names.size() - 1;
        QCOMPARE(bool(item.flags & WPathItem::Arrow), arrow);
        QVERIFY(item.width >= view.fontMetrics().horizontalAdvance(item.name) + 8);
    }
    // The size hint is exactly the sum of the crumb widths; the other tests rely on this when they
    // choose a width at which nothing, or something, is hidden.
    QCOMPARE(view.sizeHint().width(), width);
    if (names.isEmpty())
        QCOMPARE(view.sizeHint().width(), 0);
}

void tst_WNav::clickAsksForTheCrumbWithTheNextName_data()
{
    // A click requests the crumb's own path, with the name of the next crumb behind "selectitem:".
    // Crumb 1, Friends, therefore asks for the users page and selects Bob.
    QTest::addColumn<int>("crumb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("argument");
    QTest::newRow("first") << 0 << "users://-1:All users"
                           << "selectitem:Friends";
    QTest::newRow("middle") << 1 << "users://-1:All users/3:Friends"
                            << "selectitem:Bob";
    // The last crumb has no next name, so the argument ends after the colon.
    QTest::newRow("last") << 2 << "profile://-1:All users/3:Friends/12:Bob"
                          << "selectitem:";
}

void tst_WNav::clickAsksForTheCrumbWithTheNextName()
{
    QFETCH(int, crumb);
    QFETCH(QString, path);
    QFETCH(QString, argument);

    WPath view;
    view.setPath(QStringLiteral("profile://-1:All users/3:Friends/12:Bob"));
    // 100 pixels to spare keep every crumb visible, as crumbCentre() needs. The first visible
    // index is then 1, since the first slot is counted apart and holds crumb 0.
    view.resize(view.sizeHint().width() + 100, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.firstVisible(), 1);
    QSignalSpy requested(&view, &WPath::pathRequested);
    click(&view, crumbCentre(view, crumb));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), path);
    QCOMPARE(requested.at(0).at(1).toString(), argument);
    // Released, the crumb stays hovered but no longer pressed.
    QCOMPARE(view.items().at(crumb).flags & (WPathItem::Pressed | WPathItem::Hovered), int(WPathItem::Hovered));
}

void tst_WNav::releaseElsewhereRequestsNothing_data()
{
    // The index of the crumb to release over; -1 stands for the free space right of the last one.
    QTest::addColumn<int>("releaseAt");
    QTest::newRow("on another crumb") << 1;
    QTest::newRow("past the last crumb") << -1;
}

void tst_WNav::releaseElsewhereRequestsNothing()
{
    QFETCH(int, releaseAt);
    WPath view;
    view.setPath(QStringLiteral("folders://?/?/12:Bob/Music/Rock"));
    view.resize(view.sizeHint().width() + 100, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy requested(&view, &WPath::pathRequested);

    const QPoint start = crumbCentre(view, 0);
    // Five pixels inside the right edge lies in the 100 spare pixels, so no crumb is hit there.
    const QPoint end = releaseAt < 0 ? QPoint(view.width() - 5, start.y()) : crumbCentre(view, releaseAt);
    mouse(&view, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
    mouse(&view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(view.items().at(0).flags & WPathItem::Pressed);
    // The button is still held while the pointer leaves, so the pressed look must go without
    // waiting for the release.
    mouse(&view, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    QVERIFY(!(view.items().at(0).flags & WPathItem::Pressed));
    // Coming back over it shows it pressed again; leaving again, it is not.
    mouse(&view, QEvent::MouseMove, start, Qt::NoButton, Qt::LeftButton);
    QVERIFY(view.items().at(0).flags & WPathItem::Pressed);
    mouse(&view, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    mouse(&view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(requested.size(), 0);
    // A right click asks for nothing either.
    mouse(&view, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    mouse(&view, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::NoButton);
    QCOMPARE(requested.size(), 0);
}

void tst_WNav::narrowRowHidesCrumbsBehindTheUpArrow()
{
    WPath view;
    view.setPath(QStringLiteral("folders://?/?/12:Bob/Music/Rock/Seventies/Live recordings"));
    const QList<WPathItem> items = view.items();
    QCOMPARE(items.size(), 5);
    // Room for the last two crumbs and 30 pixels more, less than all five need, so the row has to
    // hide some.
    view.resize(items.last().width + items.at(3).width + 30, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The last crumb is never hidden; the arrow stands for the last crumb hidden.
    QVERIFY(view.firstVisible() > 1);
    QVERIFY(view.firstVisible() <= items.size() - 1);
    QVERIFY(view.firstSlotWidth() < items.first().width);
    // The first slot stands for the crumb just before the first visible one. The click below must
    // reach crumb 3, Seventies, so the first visible index is 4 and only the last crumb stands
    // beside the arrow.
    QCOMPARE(view.crumbAt(QPoint(1, 5)), view.firstVisible() - 1);

    QSignalSpy requested(&view, &WPath::pathRequested);
    click(&view, QPoint(1, view.height() / 2));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("folders://?/?/12:Bob/Music/Rock/Seventies"));
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("selectitem:Live recordings"));

    // A crumb after the arrow is itself.
    const QPoint afterArrow(view.firstSlotWidth() + items.at(view.firstVisible()).width / 2, view.height() / 2);
    // The point is measured from the first slot's current width, since crumbs 1 to 3 take no room
    // while hidden.
    QCOMPARE(view.crumbAt(afterArrow), view.firstVisible());
    QCOMPARE(view.crumbAt(QPoint(-1, 5)), -1);

    view.resize(view.sizeHint().width() + 10, view.height());
    // Keeps the event loop running until the value is reached, so the check does not depend on the
    // resize taking effect at once.
    QTRY_COMPARE(view.firstVisible(), 1);
}

void tst_WNav::historyButtonsFollowTheHistory()
{
    // Declared before the bar that gets a pointer to it, so it is destroyed after the bar.
    KNavHistory history;
    WNav nav(&history);
    QVERIFY(!nav.backButton()->isEnabled());
    QVERIFY(!nav.forwardButton()->isEnabled());
    history.push(QStringLiteral("news://a"));
    history.push(QStringLiteral("news://b"));
    history.push(QStringLiteral("news://c"));
    QVERIFY(nav.backAction()->isEnabled() && nav.backButton()->isEnabled());
    QVERIFY(!nav.forwardAction()->isEnabled() && !nav.forwardButton()->isEnabled());
    // From the third entry, one step back leaves an entry on either side; the second step reaches
    // the first entry, where back must be disabled.
    history.back();
    QVERIFY(nav.backButton()->isEnabled() && nav.forwardButton()->isEnabled());
    history.back();
    QVERIFY(!nav.backButton()->isEnabled());
    QVERIFY(nav.forwardButton()->isEnabled());
    // Pushing from the first entry leaves nothing ahead of the new one: b and c can no longer be
    // reached by going forward.
    history.push(QStringLiteral("news://d"));
    QVERIFY(nav.backButton()->isEnabled());
    QVERIFY(!nav.forwardButton()->isEnabled());
    QCOMPARE(nav.backAction()->toolTip(), QStringLiteral("Back"));
    QCOMPARE(nav.forwardAction()->shortcut(), QKeySequence(QKeySequence::Forward));
}

void tst_WNav::buttonsAndBreadcrumbTalkThroughTheBar()
{
    KNavHistory history;
    history.push(QStringLiteral("news://a"));
    history.push(QStringLiteral("news://b"));
    // The history is moved before the bar exists, so the bar must read its state when constructed.
    // Otherwise the forward button would stay disabled and ignore the click below.
    history.back();
    WNav nav(&history);
    nav.resize(400, nav.sizeHint().height());
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    QSignalSpy back(&nav, &WNav::backRequested);
    QSignalSpy forward(&nav, &WNav::forwardRequested);
    QSignalSpy requested(&nav, &WNav::pathRequested);
    QTest::mouseClick(nav.forwardButton(), Qt::LeftButton);
    QCOMPARE(forward.size(), 1);
    QCOMPARE(back.size(), 0);
    // The bar asks; moving the history is the window's business.
    QCOMPARE(history.current(), 0);

    nav.setPath(QStringLiteral("profile://-1:All users/3:Friends"));
    QCOMPARE(nav.pathView()->items().size(), 2);
    // Emits the breadcrumb's signal directly, so this checks only that the bar passes it on with
    // both arguments, not where a click lands.
    emit nav.pathView()->pathRequested(QStringLiteral("users://-1:All users"), QStringLiteral("selectitem:Friends"));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("selectitem:Friends"));
}

void tst_WNav::shortcutButtonFollowsItsAction_data()
{
    // Each row names one property to change; the test picks its branch by this string, and
    // "hidden" falls to the last one.
    QTest::addColumn<QString>("change");
    QTest::newRow("text") << "text";
    QTest::newRow("icon") << "icon";
    QTest::newRow("tool tip") << "tooltip";
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("hidden") << "hidden";
}

void tst_WNav::shortcutButtonFollowsItsAction()
{
    QFETCH(QString, change);
    // Lives on the stack and is declared before the bar, so it outlasts the button that follows
    // it.
    QAction programWide(QStringLiteral("Downloads"));
    programWide.setToolTip(QStringLiteral("Show downloads folder with explorer"));
    WShortcutBar bar;
    // The last argument decides whether the button counts as an external link, as checked below:
    // false for this action, true for the program-wide one.
    QAction *own = bar.addButton(QStringLiteral("My Profile"), this, &tst_WNav::countClick, 48, false);
    bar.addAction(&programWide, 48, true);
    bar.addStretch();
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.shortcutActions(), (QList<QAction *>{own, &programWide}));
    QVERIFY(!bar.button(own)->externalLink());
    QVERIFY(bar.button(&programWide)->externalLink());
    QCOMPARE(bar.button(&programWide)->toolTip(), programWide.toolTip());

    QPixmap red(16, 16);
    red.fill(Qt::red);
    // An action made by the bar and one made elsewhere must behave alike, so both go through the
    // same change.
    for (QAction *action : {own, &programWide}) {
        WBarButton *button = bar.button(action);
        QVERIFY(button);
        if (change == QLatin1String("text")) {
            action->setText(QStringLiteral("Renamed"));
            QCOMPARE(button->text(), QStringLiteral("Renamed"));
        } else if (change == QLatin1String("icon")) {
            action->setIcon(QIcon(red));
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        } else if (change == QLatin1String("tooltip")) {
            action->setToolTip(QStringLiteral("Changed tip"));
            QCOMPARE(button->toolTip(), QStringLiteral("Changed tip"));
        } else if (change == QLatin1String("disabled")) {
            action->setEnabled(false);
            QVERIFY(!button->isEnabled());
            // Switched back as well, since a button that only followed the first change would pass
            // otherwise.
            action->setEnabled(true);
            QVERIFY(button->isEnabled());
        } else {
            action->setVisible(false);
            // isVisible() is true only while the parents are shown too, which is why the bar is
            // shown before this loop.
            QVERIFY(!button->isVisible());
            action->setVisible(true);
            QVERIFY(button->isVisible());
        }
    }
}

void tst_WNav::shortcutButtonsRunTheirActionOnce()
{
    QAction programWide(QStringLiteral("Downloads"));
    QSignalSpy triggered(&programWide, &QAction::triggered);
    WShortcutBar bar;
    QAction *own = bar.addButton(QIcon(), QStringLiteral("Search files"), this, &tst_WNav::countClick, 48, false);
    QSignalSpy ownTriggered(own, &QAction::triggered);
    bar.addAction(&programWide, 48, true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    mClicks = 0;
    QTest::mouseClick(bar.button(&programWide), Qt::LeftButton);
    // Exactly one: a button that triggered its action twice for a click would give 2 here. The
    // other action's slot must not have run.
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(mClicks, 0);
    QTest::mouseClick(bar.button(own), Qt::LeftButton);
    QCOMPARE(mClicks, 1);
    QCOMPARE(triggered.size(), 1);
    // A disabled action's button does nothing.
    programWide.setEnabled(false);
    QTest::mouseClick(bar.button(&programWide), Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);
}

// Too narrow for every text (twice the scale, a long translation), the bar shows the last
// buttons as their icons, their text in the tool tip; a text it shows is whole.
void tst_WNav::narrowShortcutBarCutsNoText()
{
    QPixmap blue(32, 32);
    blue.fill(Qt::blue);
    QAction programWide(QIcon(blue), QStringLiteral("Downloads"));
    programWide.setToolTip(QStringLiteral("Show downloads folder with explorer"));
    WShortcutBar bar;
    QList<QAction *> actions;
    for (const char *text : {"My Shared Folders", "My Transfers", "Search files", "My Profile"}) {
        QAction *action = bar.addButton(QIcon(blue), QString::fromLatin1(text), this, &tst_WNav::countClick, 48, false);
        actions << action;
    }
    bar.addAction(&programWide, 48, true);
    actions << &programWide;
    bar.addStretch();
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Resizes the bar and checks each button: one that shows text has at least its preferred
    // width, one that does not starts its tool tip with the text. With 4 texts expected of 5,
    // buttons 0 to 3 show theirs and button 4 does not.
    const auto check = [&](int width, int shownTexts) {
        bar.resize(width, bar.height());
        // Lays the buttons out now; otherwise their widths could still be those from before the
        // resize.
        bar.layout()->activate();
        int shown = 0;
        for (QAction *action : actions) {
            WBarButton *button = bar.button(action);
            if (button->isTextShown()) {
                ++shown;
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            } else {
                QVERIFY(button->toolTip().startsWith(button->text()));
            }
        }
        QCOMPARE(shown, shownTexts);
        // Only the last buttons lose their text.
        for (int i = 0; i < actions.size(); ++i)
            QCOMPARE(bar.button(actions.at(i))->isTextShown(), i < shownTexts);
    };
    // The width at which every text just fits: for each button its smallest width, which is
    // without text, plus the extent of its text.
    int full = 0;
    for (QAction *action : actions)
        full += bar.button(action)->minimumSizeHint().width() + bar.button(action)->textExtent();
    const int icons = bar.button(actions.first())->minimumSizeHint().width();
    check(full + 40, actions.size());
    // A failed check inside the lambda returns only from the lambda, so the test must ask here
    // whether to stop.
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(bar.button(&programWide)->toolTip(), programWide.toolTip());
    // Ten pixels short is enough to cost one text, that of the last button, whose tool tip then
    // gains the text as its first line.
    check(full - 10, actions.size() - 1);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(bar.button(&programWide)->toolTip(), QStringLiteral("Downloads\nShow downloads folder with explorer"));
    // Five buttons without text and 10 pixels over: too little for any text.
    check(icons * actions.size() + 10, 0);
    QVERIFY(!QTest::currentTestFailed());
    // Widening the bar again must bring all texts back, so the buttons may not stay reduced to
    // icons.
    check(full + 40, actions.size());
}

// Supplies main() with an application object and runs the tests. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_WNav)
#include "tst_wnav.moc"
