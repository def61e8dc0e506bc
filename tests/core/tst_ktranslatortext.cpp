/*
 * Checks the text that KTranslator's formatting functions return, and the plural forms in the
 * English and French catalogues. Most tests are table-driven: QtTest calls the slot ending in
 * _data to build named rows, then runs the matching slot once per row, which fetches the columns
 * and compares one result. Date rows are built relative to the current day, so their expected text
 * is computed with small helpers instead of being written out. The tests share process-wide state,
 * namely the default locale, the program clock and the application name, so a test that replaces
 * the clock or the name puts it back through a scope guard.
 */
#include "core/kclock.h"
#include "core/ktranslator.h"

#include <QtTest>

// The wording of dates, sizes, speeds, durations and locations in English.
class tst_KTranslatorText : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before the other slots. Default-built QLocale objects then use
    // English, so the expected digits, separators and date order do not depend on the machine's
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English)); }

    // QtTest pairs a slot with its table by name, so renaming one of the two without the other
    // leaves the test without its rows.
    void removeAccents_data();
    void removeAccents();
    void relativeDayText_data();
    void relativeDayText();
    void daysAgoText_data();
    void daysAgoText();
    void dateTexts();
    void dateWithAgeText_data();
    void dateWithAgeText();
    void sinceText_data();
    void sinceText();
    void datesCountFromTheClock();
    void userTexts_data();
    void userTexts();
    void pendingInvitationsText_data();
    void pendingInvitationsText();
    void formatSize_data();
    void formatSize();
    void formatSizeAndFileCount_data();
    void formatSizeAndFileCount();
    void formatSizeProgress_data();
    void formatSizeProgress();
    void formatSpeed_data();
    void formatSpeed();
    void formatDuration_data();
    void formatDuration();
    void formatLocation_data();
    void formatLocation();
    void englishCounts_data();
    void englishCounts();
    void frenchCounts_data();
    void frenchCounts();

private:
    // Kept out of the slots section so that QtTest does not run it as a test of its own. It reads
    // the current row of whichever test calls it.
    void countsIn(const QString &language);
};

namespace {
// Counts back from the system's date; a negative n gives a future day, so daysAgo(-1) is tomorrow.
QDate daysAgo(int n)
{
    return QDate::currentDate().addDays(-n);
}
// Month and day carry no leading zero and the year has four digits: 5 March 2024 gives 3/5/2024.
QString longDate(const QDate &d)
{
    return d.toString(QStringLiteral("M/d/yyyy"));
}
// Needs a valid date. dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the shift by one
// into the array; a null date gives 0, which has no entry.
QString weekday(const QDate &d)
{
    static const char *const names[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    return QLatin1String(names[d.dayOfWeek() - 1]);
}
}

void tst_KTranslatorText::removeAccents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only unaccented capitals keep their case, here C and B. The table below folds accented
    // capitals to small letters, so É becomes e.
    QTest::newRow("capitals stay") << QStringLiteral("Crème Brûlée") << QStringLiteral("Creme Brulee");
    QTest::newRow("Æ folds to lower a, ø is not in the table") << QStringLiteral("Ærø") << QStringLiteral("arø");
    QTest::newRow("plain text unchanged") << QStringLiteral("Plain text, 123!") << QStringLiteral("Plain text, 123!");
    // Each letter yields exactly one letter, æ and Æ included: the first fourteen all become a.
    // The expected string therefore has to stay as long as the input, in the same order.
    QTest::newRow("whole table") << QStringLiteral("àâäåãáÂÄÀÅÃÁæÆçÇéèêëÉÊËÈïîìíÏÎÌÍñÑöôóòõÓÔÖÒÕšùûüúÜÛÙÚýÿž")
                                 << QStringLiteral("aaaaaaaaaaaaaacceeeeeeeeiiiiiiiinnoooooooooosuuuuuuuuyyz");
    // Folding is not symmetric between cases: š, ž and ÿ are in the table above, while their
    // capitals pass through unchanged.
    QTest::newRow("letters outside the table") << QStringLiteral("ŠŽŸøß") << QStringLiteral("ŠŽŸøß");
}

void tst_KTranslatorText::removeAccents()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::removeAccents(text), expected);
}

void tst_KTranslatorText::relativeDayText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // A future date reads as today rather than as a negative distance.
    QTest::newRow("tomorrow") << daysAgo(-1) << QStringLiteral("today");
    QTest::newRow("today") << daysAgo(0) << QStringLiteral("today");
    QTest::newRow("yesterday") << daysAgo(1) << QStringLiteral("yesterday");
    // Weekday names cover two to six days back, where each name points to one day only. Seven days
    // back falls on today's weekday again, so the next row expects the full date.
    for (int n = 2; n <= 6; ++n)
        QTest::addRow("%d days ago", n) << daysAgo(n) << weekday(daysAgo(n));
    QTest::newRow("7 days ago") << daysAgo(7)
                                << QStringLiteral("the ") + daysAgo(7).toString(QStringLiteral("M/d/yyyy"));
    QTest::newRow("null date") << QDate() << QStringLiteral("Undefined date");
}

void tst_KTranslatorText::relativeDayText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::relativeDayText(date), expected);
}

void tst_KTranslatorText::daysAgoText_data()
{
    // Takes the same dates as relativeDayText() but expects a count from two days on, with no
    // upper limit where it turns into a date.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tomorrow") << daysAgo(-1) << QStringLiteral("today");
    QTest::newRow("today") << daysAgo(0) << QStringLiteral("today");
    QTest::newRow("yesterday") << daysAgo(1) << QStringLiteral("yesterday");
    QTest::newRow("2 days, never a weekday") << daysAgo(2) << QStringLiteral("2 days");
    QTest::newRow("6 days") << daysAgo(6) << QStringLiteral("6 days");
    QTest::newRow("400 days") << daysAgo(400) << QStringLiteral("400 days");
    QTest::newRow("null date") << QDate() << QStringLiteral("Undefined date");
}

void tst_KTranslatorText::daysAgoText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::daysAgoText(date), expected);
}

void tst_KTranslatorText::dateTexts()
{
    // Hour 14 and minute 7 show how the time is written past noon and with a one-digit minute. The
    // expected time comes from QLocale because its exact short form depends on the locale data Qt
    // carries.
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime);
    // One form for every date: the language's short one, with the whole year.
    QCOMPARE(KTranslator::dateTimeText(afternoon),
             QStringLiteral("3/5/2024 ") + QLocale().toString(QTime(14, 7), QLocale::ShortFormat));
    QCOMPARE(KTranslator::dateText(QDate(1980, 3, 5)), QStringLiteral("3/5/1980"));
    // The same date as the line above, now with the article that relativeDayText() puts before a
    // date too old for a day name.
    QCOMPARE(KTranslator::relativeDayText(QDate(1980, 3, 5)), QStringLiteral("the 3/5/1980"));

    // The value is shown as it is, not turned into local time.
    const QDateTime yesterdayUtc(daysAgo(1), QTime(9, 30), Qt::UTC);
    // The UTC value must keep both its day and its 9:30. Converting it would shift the hour in any
    // zone with an offset from UTC, and could move the day as well.
    QCOMPARE(KTranslator::relativeDateTimeText(yesterdayUtc),
             QStringLiteral("yesterday, ") + QLocale(QLocale::English).toString(QTime(9, 30), QLocale::ShortFormat));
    // Checks the digits without going through QLocale, so the hour is also pinned by a literal.
    QVERIFY(KTranslator::relativeDateTimeText(yesterdayUtc).contains(QLatin1String("9:30")));
}

void tst_KTranslatorText::dateWithAgeText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // An invalid date gives an empty text here, unlike relativeDayText(), which returns a phrase
    // for it.
    QTest::newRow("invalid") << QDate() << QString();
    // 365 + 364 = 729 days. Two calendar years span at least 730, so this date is short of two
    // years on whatever day the test runs, and no age is added even though a full year has passed.
    QTest::newRow("1 year and 364 days") << daysAgo(729) << longDate(daysAgo(729));
    // Two years span 730 or 731 days depending on a leap day, so 731 days back has always reached
    // two years.
    QTest::newRow("just over 2 years") << daysAgo(731) << longDate(daysAgo(731)) + QStringLiteral(" (2 years)");
    // Ten years hold at most three leap days, 3650 + 3 = 3653, so this date is at least ten years
    // old whatever the current year.
    QTest::newRow("just over 10 years") << daysAgo(3653) << longDate(daysAgo(3653)) + QStringLiteral(" (10 years)");
    QTest::newRow("tomorrow") << daysAgo(-1) << longDate(daysAgo(-1));
}

void tst_KTranslatorText::dateWithAgeText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::dateWithAgeText(date), expected);
}

void tst_KTranslatorText::sinceText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    const QDate today = QDate::currentDate();
    // Builds a row whose expected text is the date followed by the age in brackets, such as
    // 3/5/2024 (2 years). The invalid row is added by hand because it has no date to show in
    // front.
    auto row = [](const char *name, const QDate &d, const char *part) {
        QTest::newRow(name) << d << longDate(d) + QStringLiteral(" (") + QLatin1String(part) + QLatin1Char(')');
    };
    QTest::newRow("invalid") << QDate() << QStringLiteral("always");
    row("today", today, "today");
    row("yesterday", today.addDays(-1), "yesterday");
    row("12 days", today.addDays(-12), "12 days");
    // Ages count in calendar units, not in fixed numbers of days, so these dates are built with
    // addMonths() and addYears().
    row("one month", today.addMonths(-1), "1 month");
    row("three months", today.addMonths(-3), "3 months");
    row("same day last year", today.addYears(-1), "1 year");
    // Seen from 14 December 2026 this is 14 October 2025: one full year, then two months. Once a
    // year has passed, leftover months are joined with "and"; when there are none, as in the row
    // above, the year stands alone.
    row("year and months", today.addYears(-1).addMonths(-2), "1 year and 2 months");
    row("two years", today.addYears(-2), "2 years");
    row("two years and a month", today.addYears(-2).addMonths(-1), "2 years and 1 month");
}

void tst_KTranslatorText::sinceText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::sinceText(date), expected);
}

// Ages and relative days count from the program's clock, not the system's.
void tst_KTranslatorText::datesCountFromTheClock()
{
    // Fixes the present at noon on 14 December 2026, so the dates below can be literals.
    KClock::set([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); });
    // A failing QCOMPARE returns from the function at once, so the clock is reset by a guard and
    // not by a last statement. Left in place, the fixed clock would upset the other tests, whose
    // dates come from the system's day.
    const auto restore = qScopeGuard([] { KClock::set({}); });
    QCOMPARE(KTranslator::relativeDayText(QDate(2026, 12, 13)), QStringLiteral("yesterday"));
    // Ten years and thirteen days before the fixed day, which reads as ten whole years.
    const QDate decade(2016, 12, 1);
    QCOMPARE(KTranslator::dateWithAgeText(decade), longDate(decade) + QStringLiteral(" (10 years)"));
    // Exactly one year before the fixed day: the anniversary itself already counts as a full year.
    const QDate lastYear(2025, 12, 14);
    QCOMPARE(KTranslator::sinceText(lastYear), longDate(lastYear) + QStringLiteral(" (1 year)"));
}

void tst_KTranslatorText::userTexts_data()
{
    // The kind is passed as a plain number, so values outside the known ones can be tried. The
    // typeText column is what userTypeText() gives for a null date, which reads as "since always"
    // for kinds 1 to 3; the other texts mention no date.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("kindName");
    QTest::newRow("me") << 0 << QStringLiteral("Me") << QStringLiteral("Me");
    QTest::newRow("accepted") << 1 << QStringLiteral("Accepted in my network since always")
                              << QStringLiteral("Accepted user");
    QTest::newRow("invited") << 2 << QStringLiteral("Invited in my network since always")
                             << QStringLiteral("Invited user");
    QTest::newRow("invites me") << 3 << QStringLiteral("User who invites me in his/her network since always")
                                << QStringLiteral("User who invites me");
    QTest::newRow("banned") << 4 << QStringLiteral("Banned from my network") << QStringLiteral("Banned user");
    QTest::newRow("not found") << 5 << QStringLiteral("Type of user not found")
                               << QStringLiteral("Type of user not found");
    QTest::newRow("six") << 6 << QStringLiteral("Unknown user type") << QStringLiteral("Unknown user type");
    // Kind 6 still has a text of its own; from 7 up and below 0 the result is empty. QCOMPARE
    // treats a null and an empty QString as equal, so either one passes.
    QTest::newRow("seven") << 7 << QString() << QString();
    QTest::newRow("negative") << -1 << QString() << QString();
}

void tst_KTranslatorText::userTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, typeText);
    QFETCH(QString, kindName);
    QCOMPARE(KTranslator::userTypeText(kind, QDate()), typeText);
    QCOMPARE(KTranslator::userKindName(kind), kindName);
    // One kind is enough to show that a real date replaces "always" with the form sinceText()
    // gives, the date and then its age in brackets.
    if (kind == 1) {
        const QDate since = daysAgo(1);
        QCOMPARE(KTranslator::userTypeText(kind, since),
                 QStringLiteral("Accepted in my network since ") + longDate(since) + QStringLiteral(" (yesterday)"));
    }
}

void tst_KTranslatorText::pendingInvitationsText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // A negative count gives no text at all, whereas zero has a sentence of its own.
    QTest::newRow("negative") << -1 << QString();
    QTest::newRow("none") << 0 << QStringLiteral("You don't have any invitation to answer");
    QTest::newRow("one") << 1 << QStringLiteral("You have 1 invitation waiting to be answered");
    QTest::newRow("two") << 2 << QStringLiteral("You have 2 invitations waiting to be answered");
    // The number is written without a thousands separator, unlike the file count in
    // formatSizeAndFileCount(), where 1234 reads 1,234.
    QTest::newRow("plain decimal") << 1234 << QStringLiteral("You have 1234 invitations waiting to be answered");
}

void tst_KTranslatorText::pendingInvitationsText()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::pendingInvitationsText(count), expected);
}

void tst_KTranslatorText::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    // The shift needs a 64-bit operand; a plain int 1 cannot be shifted by 40.
    const qint64 tb = Q_INT64_C(1) << 40;
    QTest::newRow("negative") << qint64(-1) << QStringLiteral("Unknown");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
    QTest::newRow("999") << qint64(999) << QStringLiteral("999 B");
    // The unit changes at 1000, but the division is by 1024: 1000 / 1024 = 0.98, shown as 1.0 KB.
    QTest::newRow("1000 counts in KB") << qint64(1000) << QStringLiteral("1.0 KB");
    QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
    // 1023997 / 1024 = 999.997, which is below 1000 and so stays in KB; only afterwards does
    // rounding to one decimal make it 1,000.0. The unit is chosen before rounding.
    QTest::newRow("just below 1000 KB") << qint64(1000 * 1024 - 3) << QStringLiteral("1,000.0 KB");
    QTest::newRow("1 MB") << qint64(1048576) << QStringLiteral("1.0 MB");
    QTest::newRow("1 GB") << (qint64(1) << 30) << QStringLiteral("1.0 GB");
    QTest::newRow("1 TB") << tb << QStringLiteral("1.0 TB");
    // TB is the largest unit, so the number grows and takes a separator instead of moving to
    // another unit.
    QTest::newRow("beyond TB keeps growing") << 1500 * tb << QStringLiteral("1,500.0 TB");
}

void tst_KTranslatorText::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatSize(bytes), expected);
}

void tst_KTranslatorText::formatSizeAndFileCount_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one file") << 1 << qint64(2048) << QStringLiteral("2.0 KB (1 file)");
    QTest::newRow("no files") << 0 << qint64(0) << QStringLiteral("0 B (0 files)");
    QTest::newRow("grouped count") << 1234 << qint64(5) << QStringLiteral("5 B (1,234 files)");
    // A negative count makes the whole text Unknown, even though the size of 5 bytes is known.
    QTest::newRow("unknown count") << -1 << qint64(5) << QStringLiteral("Unknown");
}

void tst_KTranslatorText::formatSizeAndFileCount()
{
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatSizeAndFileCount(files, bytes), expected);
}

void tst_KTranslatorText::formatSizeProgress_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("expected");
    // Two unknown sizes collapse into a single word. When only one is unknown, each side is
    // written on its own, as in Unknown/2.0 KB.
    QTest::newRow("both unknown") << qint64(-1) << qint64(-1) << QStringLiteral("Unknown");
    QTest::newRow("both known") << qint64(512) << qint64(2048) << QStringLiteral("512 B/2.0 KB");
    QTest::newRow("done unknown") << qint64(-1) << qint64(2048) << QStringLiteral("Unknown/2.0 KB");
    QTest::newRow("total unknown") << qint64(512) << qint64(-1) << QStringLiteral("512 B/Unknown");
}

void tst_KTranslatorText::formatSizeProgress()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatSizeProgress(done, total), expected);
}

void tst_KTranslatorText::formatSpeed_data()
{
    QTest::addColumn<double>("kbps");
    QTest::addColumn<QString>("expected");
    // A negative speed keeps the unit and the shape of a number, with dashes for the digits.
    QTest::newRow("negative") << -1.0 << QStringLiteral("--.- KB/s");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0 KB/s");
    QTest::newRow("12.34") << 12.34 << QStringLiteral("12.3 KB/s");
    // The value is compared with 1000 as it is, so 999.96 stays in KB/s and then rounds up to
    // 1,000.0, the same order as in formatSize().
    QTest::newRow("threshold before rounding") << 999.96 << QStringLiteral("1,000.0 KB/s");
    QTest::newRow("1000") << 1000.0 << QStringLiteral("1.0 MB/s");
    QTest::newRow("2048") << 2048.0 << QStringLiteral("2.0 MB/s");
}

void tst_KTranslatorText::formatSpeed()
{
    QFETCH(double, kbps);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatSpeed(kbps), expected);
}

void tst_KTranslatorText::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative") << -5 << QStringLiteral("--:--:--");
    QTest::newRow("zero") << 0 << QStringLiteral("00:00:00");
    // 3725 = 1 × 3600 + 2 × 60 + 5.
    QTest::newRow("3725") << 3725 << QStringLiteral("01:02:05");
    QTest::newRow("99 hours") << 99 * 3600 + 59 * 60 + 59 << QStringLiteral("99:59:59");
    // Only the hours are capped, which keeps them at two digits. 360061 seconds are 100 h 1 min 1
    // s, and the minutes and seconds still show as they are.
    QTest::newRow("100 hours read 99") << 100 * 3600 + 61 << QStringLiteral("99:01:01");
}

void tst_KTranslatorText::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatDuration(seconds), expected);
}

void tst_KTranslatorText::formatLocation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The file name is dropped, its directory comes first and the path above that directory
    // follows in brackets. Each backslash is doubled in the literals.
    QTest::newRow("file in a directory") << QStringLiteral("\\\\u\\music\\rock\\song.mp3")
                                         << QStringLiteral("\\rock ( \\\\u\\music )");
    // With no directory to split off, the result is empty rather than the input.
    QTest::newRow("single backslash") << QStringLiteral("\\name") << QString();
    QTest::newRow("no backslash") << QStringLiteral("name") << QString();
    // Directory names may contain %1 or %2. Filling a pattern with one arg() call after another
    // would replace markers inside text already inserted; both names must come out untouched.
    QTest::newRow("names holding markers")
        << QStringLiteral("\\\\u\\%1\\%2\\f") << QStringLiteral("\\%2 ( \\\\u\\%1 )");
}

void tst_KTranslatorText::formatLocation()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(KTranslator::formatLocation(path), expected);
}

void tst_KTranslatorText::englishCounts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    // The source texts are lookup keys and must match the catalogue entries character for
    // character, as must the context. The same key is tried under two contexts because each has
    // its own entry.
    const QString users = QStringLiteral("%n user(s)");
    const QString connected = QStringLiteral("%n connected user(s)");
    QTest::newRow("a set, none") << QStringLiteral("KUserSet") << users << 0 << QStringLiteral("0 users");
    QTest::newRow("a set, one") << QStringLiteral("KUserSet") << users << 1 << QStringLiteral("1 user");
    QTest::newRow("a set, two") << QStringLiteral("KUserSet") << users << 2 << QStringLiteral("2 users");
    QTest::newRow("a community found, one")
        << QStringLiteral("WJoinQuorlInvite") << users << 1 << QStringLiteral("1 user");
    QTest::newRow("the tray, one") << QStringLiteral("KSystemTray") << connected << 1
                                   << QStringLiteral("1 connected user");
    QTest::newRow("the tray, five") << QStringLiteral("KSystemTray") << connected << 5
                                    << QStringLiteral("5 connected users");
    const QString files = QStringLiteral("%n files");
    QTest::newRow("downloads made, one") << QStringLiteral("WCreateDownloads") << files << 1
                                         << QStringLiteral("1 file");
    QTest::newRow("downloads made, none")
        << QStringLiteral("WCreateDownloads") << files << 0 << QStringLiteral("0 files");
    QTest::newRow("a folder downloaded, one") << QStringLiteral("KTrafficDownloadDirectory")
                                              << QStringLiteral("%1 (%n files)") << 1 << QStringLiteral("%1 (1 file)");
    QTest::newRow("a shared folder's total, one")
        << QStringLiteral("WSharedFolderEdit") << QStringLiteral("%n files for %1.") << 1
        << QStringLiteral("1 file for %1.");
    QTest::newRow("communities found, one")
        << QStringLiteral("WJoinQuorlResults") << QStringLiteral("%n communities found") << 1
        << QStringLiteral("1 community found");
    QTest::newRow("communities found, seven")
        << QStringLiteral("WJoinQuorlResults") << QStringLiteral("%n communities found") << 7
        << QStringLiteral("7 communities found");
    QTest::newRow("shutdown, one second")
        << QStringLiteral("WCountDown") << QStringLiteral("Your computer will shut down in %n seconds") << 1
        << QStringLiteral("Your computer will shut down in 1 second");
}

// Counted texts read as English does with the English catalogue chosen, never "1 user(s)".
void tst_KTranslatorText::englishCounts()
{
    // English needs its own catalogue because the source texts do not vary with the count:
    // untranslated, "%n files" would read "1 files".
    countsIn(QStringLiteral("en"));
}

void tst_KTranslatorText::frenchCounts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    // French counts nothing as one.
    QTest::newRow("downloads made, none")
        << QStringLiteral("WCreateDownloads") << QStringLiteral("%n files") << 0 << QStringLiteral("0 fichier");
    QTest::newRow("downloads made, two") << QStringLiteral("WCreateDownloads") << QStringLiteral("%n files") << 2
                                         << QStringLiteral("2 fichiers");
    QTest::newRow("communities found, one")
        << QStringLiteral("WJoinQuorlResults") << QStringLiteral("%n communities found") << 1
        << QStringLiteral("1 communauté trouvée");
    QTest::newRow("shutdown, five seconds")
        << QStringLiteral("WCountDown") << QStringLiteral("Your computer will shut down in %n seconds") << 5
        << QStringLiteral("Votre ordinateur s'arrêtera dans 5 secondes");
}

void tst_KTranslatorText::frenchCounts()
{
    countsIn(QStringLiteral("fr"));
}

void tst_KTranslatorText::countsIn(const QString &language)
{
    // QFETCH works in this helper because it looks up the row QtTest is currently running, so both
    // calling tests need these four columns with the same names and types.
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, shown);
    // The catalogues beside the program, found by the program's name.
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    // Saved so the guard can restore it. The new name has to be set before loadLanguage(), which
    // relies on it to find the catalogue.
    const QString testName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(testName); });
    // Declared after the guard, so it is destroyed before the test's own name comes back, and it
    // is still alive during the lookup below.
    KTranslator translator(nullptr);
    QVERIFY(translator.loadLanguage(language));
    // Passing the count makes Qt pick the plural form and replace %n. The byte arrays from
    // toLatin1() live until the end of the whole expression, so their pointers stay valid for the
    // call.
    QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData(), nullptr, count),
             shown);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath() needs. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_KTranslatorText)
#include "tst_ktranslatortext.moc"
