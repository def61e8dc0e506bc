// The date functions of KTranslator: every date and time the program shows, on every page
// (chat, profiles, blogs, lists, the media page), is written here, in one form for the
// program's language: its short date with the whole year, its short time.
#include "core/kclock.h"
#include "core/ktranslator.h"

#include <QLocale>

#include <limits>

namespace {
// Days from the date to today, positive in the past; a null date lies before any day.
qint64 daysBeforeToday(const QDate &date)
{
    if (!date.isValid())
        return std::numeric_limits<int>::max();
    return date.daysTo(KClock::today());
}
} // namespace

QString KTranslator::relativeDayText(const QDate &date)
{
    const qint64 n = daysBeforeToday(date);
    if (n <= 0)
        return tr("today");
    if (n == 1)
        return tr("yesterday");
    if (n <= 6) {
        switch (date.dayOfWeek()) {
        case 1: return tr("monday");
        case 2: return tr("tuesday");
        case 3: return tr("wednesday");
        case 4: return tr("thursday");
        case 5: return tr("friday");
        case 6: return tr("saturday");
        default: return tr("sunday");
        }
    }
    if (date.isNull())
        return tr("Undefined date");
    return tr("the %1").arg(dateText(date));
}

QString KTranslator::daysAgoText(const QDate &date)
{
    const qint64 n = daysBeforeToday(date);
    if (n <= 1 || date.isNull())
        return relativeDayText(date);
    return tr("%1 days").arg(n);
}

QString KTranslator::relativeDateTimeText(const QDateTime &when)
{
    return relativeDayText(when.date()) + QStringLiteral(", ") + timeText(when.time());
}

QString KTranslator::dateTimeText(const QDateTime &when)
{
    return QLocale().toString(when.toLocalTime(), dateTimeFormat());
}

QString KTranslator::dateFormat()
{
    // Every date the program shows takes the language's short form, with the whole year.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString KTranslator::timeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

QString KTranslator::dateTimeFormat()
{
    return dateFormat() + QLatin1Char(' ') + timeFormat();
}

QString KTranslator::dateText(const QDate &date)
{
    return QLocale().toString(date, dateFormat());
}

QString KTranslator::timeText(const QTime &time)
{
    return QLocale().toString(time, timeFormat());
}

QString KTranslator::dateWithAgeText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    const int years = int(double(date.daysTo(KClock::today())) / 365.25);
    if (years < 2)
        return dateText(date);
    return tr("%2 (%1 years)").arg(QString::number(years), dateText(date));
}

QString KTranslator::sinceText(const QDate &date)
{
    if (!date.isValid())
        return tr("always",
                  "used to describe a user without a valid date for his/her creation. "
                  "I assume he/she has always been a ${PRODUCTNAME} user ;-)");
    const QDate today = KClock::today();
    int months = 12 * (today.year() - date.year()) + (today.month() - date.month()) - 1;
    if (date.day() <= today.day())
        ++months;
    const int years = months / 12;
    months %= 12;

    QString yearsPart;
    if (years == 1)
        yearsPart = tr("1 year", "singular for the years");
    else if (years > 1)
        yearsPart = tr("%1 years", "plural for the years").arg(years);

    QString secondPart;
    if (months == 1) {
        secondPart = tr("1 month", "singular for the months");
    } else if (months > 1) {
        secondPart = tr("%1 months", "plural for the months").arg(months);
    } else if (months == 0 && years == 0) {
        const qint64 days = date.daysTo(today);
        secondPart = days >= 7 ? tr("%1 days").arg(days) : relativeDayText(date);
    }

    QString text = dateText(date) + QStringLiteral(" (") + yearsPart;
    if (!yearsPart.isEmpty() && !secondPart.isEmpty())
        text += QLatin1Char(' ') + tr("and") + QLatin1Char(' ');
    return text + secondPart + QLatin1Char(')');
}
