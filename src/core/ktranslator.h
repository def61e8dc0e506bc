#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTranslator>

class QPixmap;

// The program's translator: picks the catalogue of the chosen language in the
// "languages:" folder, answers every lookup with the placeholders expanded, and keeps
// the language code sent to the server and the website. Its static functions give the
// one wording of dates, sizes, speeds, durations and locations.
class KTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit KTranslator(QObject *parent);
    ~KTranslator() override;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    bool loadLanguage(const QString &code);
    // (display name, code) of each installed program catalogue.
    QList<QPair<QString, QString>> languages() const;
    QString savedLanguage() const;
    void saveLanguage(const QString &code);

    QString languageCode() const { return mLanguageCode; }
    QString systemLanguageText() const;
    QString settingsLanguageCode() const;

    // Address of a website page named by its page key.
    static QString websiteUrl(const QString &pageKey);
    // Scheme, host and port of the website, from the setting "Network/Website": https,
    // or plain http to a loopback address; anything else gives the product's own site.
    static QString websiteBase();

    static QString removeAccents(const QString &text);
    static QString relativeDayText(const QDate &date);
    static QString daysAgoText(const QDate &date);
    // The one wording of dates (ktranslatordates.cpp): the date in dateFormat(), the time
    // in timeFormat(), both joined in dateTimeFormat(); the relative words ("today",
    // "yesterday", the weekday) where a page asks for them.
    static QString relativeDateTimeText(const QDateTime &when);
    static QString dateTimeText(const QDateTime &when);
    static QString dateText(const QDate &date);
    static QString timeText(const QTime &time);
    // The form dateText() writes: the language's short form with the whole year.
    static QString dateFormat();
    // The language's short time form.
    static QString timeFormat();
    // The form dateTimeText() writes (a page's script formats its dates with it too).
    static QString dateTimeFormat();
    static QString dateWithAgeText(const QDate &date);
    static QString sinceText(const QDate &date);
    // kind: an EUserType value; other values are answered too.
    static QString userTypeText(int kind, const QDate &since);
    static QString userKindName(int kind);
    static QString pendingInvitationsText(qint32 count);
    static QString formatSize(qint64 bytes);
    static QString formatSizeAndFileCount(qint32 files, qint64 bytes);
    static QString formatSizeProgress(qint64 done, qint64 total);
    static QString formatSpeed(double kbps);
    static QString formatDuration(qint32 seconds);
    static QString formatLocation(const QString &path);

    // The country table. Names are French while the running language code is exactly
    // "FR", else English.
    static QString countryName(const QString &code);
    static QString countryCode(const QString &name);
    // "images:flags/<code>.png"; a null picture when there is none.
    static QPixmap countryFlag(const QString &code);
    static QStringList countryNames();

private:
    QString expandPlaceholders(QString text) const;
    static QStringList catalogueFiles();

    QString mLanguageCode;
    QTranslator *mQtTranslator = nullptr;
};
