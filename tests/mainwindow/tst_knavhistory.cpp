/*
 * Plays short scripts of pushes, removals and moves on a navigation history and compares the
 * paths, the current position and the number of change signals left at the end. The data function
 * holds one script per row with its expected result; steps() runs each on a fresh history, so no
 * row depends on another. A separate test covers a history that was never filled.
 */
#include "mainwindow/knavhistory.h"

#include <QSignalSpy>
#include <QtTest>

// The history as steps of a script: "+p" pushes p, "-p" removes p, "<" goes back, ">"
// forward.
class tst_KNavHistory : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs this with steps() by the "_data" ending and runs steps() once for each row.
    void steps_data();
    void steps();
    void emptyHistory();
};

namespace {
// Both ends are included: from 0 to 16 gives 17 names.
QStringList names(const char *prefix, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
    return list;
}

QStringList pushes(const QStringList &paths)
{
    QStringList steps;
    for (const QString &path : paths)
        steps << u'+' + path;
    return steps;
}
} // namespace

void tst_KNavHistory::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("current");
    // historyChanged() emitted over the whole script.
    QTest::addColumn<int>("changes");

    const QStringList seventeen = names("news://?/?/", 0, 16);
    // The 17th push drops the oldest path, so 16 remain and the current index is 15. That push
    // still emits a single signal, which makes 17.
    QTest::newRow("17 pushes keep the last 16") << pushes(seventeen) << seventeen.mid(1) << 15 << 17;
    QTest::newRow("pushing the current path changes nothing") << QStringList{"+a", "+a"} << QStringList{"a"} << 0 << 1;
    // Four pushes put the current index at 3 and two backs bring it to 1, on "b". Pushing "e"
    // drops "c" and "d" and lands at 2; 4 + 2 + 1 signals make 7.
    QTest::newRow("a push after two backs drops the forward entries")
        << QStringList{"+a", "+b", "+c", "+d", "<", "<", "+e"} << QStringList{"a", "b", "e"} << 2 << 7;
    QTest::newRow("going back to an entry and pushing it again records nothing")
        << QStringList{"+a", "+b", "<", "+a"} << QStringList{"a", "b"} << 0 << 3;
    QTest::newRow("an older entry that is not current is recorded again")
        << QStringList{"+a", "+b", "+a"} << QStringList{"a", "b", "a"} << 2 << 3;
    // Two pushes, one back and one forward take effect, hence 4 signals; the other three moves are
    // at an end and stay silent.
    QTest::newRow("back at the oldest and forward at the newest do nothing")
        << QStringList{"+a", "+b", ">", "<", "<", ">", ">"} << QStringList{"a", "b"} << 1 << 4;
    // Both copies of "x" go in one removal with one signal. Two entries before the current one
    // vanish, so its index falls from 4 to 2 and still points at "c".
    QTest::newRow("remove: twice before the current entry")
        << QStringList{"+a", "+x", "+b", "+x", "+c", "-x"} << QStringList{"a", "b", "c"} << 2 << 6;
    QTest::newRow("remove: the current entry makes the previous one current")
        << QStringList{"+a", "+b", "+c", "<", "-b"} << QStringList{"a", "c"} << 0 << 5;
    QTest::newRow("remove: the last and current entry")
        << QStringList{"+a", "+b", "+c", "-c"} << QStringList{"a", "b"} << 1 << 4;
    QTest::newRow("remove: the first and current entry makes the following one current")
        << QStringList{"+a", "+b", "+c", "<", "<", "-a"} << QStringList{"b", "c"} << 0 << 6;
    // The current "a" at index 2 and the older one at 0 both go, leaving "b" at index 0.
    QTest::newRow("remove: the current entry, also found before it")
        << QStringList{"+a", "+b", "+a", "-a"} << QStringList{"b"} << 0 << 4;
    QTest::newRow("remove: an entry after the current one")
        << QStringList{"+a", "+b", "+c", "<", "<", "-c"} << QStringList{"a", "b"} << 0 << 6;
    // An empty history has -1 as its current index, the same value a new one starts with.
    QTest::newRow("remove: the only entry empties the history") << QStringList{"+a", "-a"} << QStringList{} << -1 << 2;
    QTest::newRow("remove: a path not recorded emits nothing") << QStringList{"+a", "-b"} << QStringList{"a"} << 0 << 1;
    QTest::newRow("remove is case-sensitive") << QStringList{"+a", "-A"} << QStringList{"a"} << 0 << 1;
    QTest::newRow("a push after the history was emptied")
        << QStringList{"+a", "-a", "+b"} << QStringList{"b"} << 0 << 3;
}

void tst_KNavHistory::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, paths);
    QFETCH(int, current);
    QFETCH(int, changes);

    KNavHistory history;
    // The spy is attached before the first step, so it counts every signal of the script.
    QSignalSpy changed(&history, &KNavHistory::historyChanged);
    for (const QString &step : steps) {
        // For "<" and ">" this is an empty string, which those steps don't use.
        const QString arg = step.mid(1);
        switch (step.at(0).toLatin1()) {
        case '+': history.push(arg); break;
        case '-': history.removePath(arg); break;
        case '<': history.back(); break;
        case '>': history.forward(); break;
        default: QFAIL("unknown step");
        }
    }
    QCOMPARE(history.paths(), paths);
    QCOMPARE(history.current(), current);
    // QList::value() gives an empty string for an index out of range, so the row that ends at -1
    // passes through the same line.
    QCOMPARE(history.currentPath(), paths.value(current));
    QCOMPARE(history.canGoBack(), current > 0);
    QCOMPARE(history.canGoForward(), current >= 0 && current < paths.size() - 1);
    QCOMPARE(changed.size(), changes);
}

// Moves and removals on an empty history must leave it at -1 and emit nothing.
void tst_KNavHistory::emptyHistory()
{
    KNavHistory history;
    QSignalSpy changed(&history, &KNavHistory::historyChanged);
    history.back();
    history.forward();
    history.removePath(QStringLiteral("a"));
    QCOMPARE(history.current(), -1);
    QVERIFY(history.currentPath().isEmpty());
    QVERIFY(!history.canGoBack());
    QVERIFY(!history.canGoForward());
    QCOMPARE(changed.size(), 0);
}

QTEST_GUILESS_MAIN(tst_KNavHistory)
#include "tst_knavhistory.moc"
