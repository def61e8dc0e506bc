/*
 * Chooses a catalogue by the code stored inside it, answers the application's text lookups from
 * it, and words sizes, speeds, durations and paths for display. Construction installs the
 * translators and then loads a language; loadLanguage() sets the catalogue, the language code, the
 * default locale and Qt's own catalogue together. The static formatters keep no state: they read
 * that default locale and reach the catalogue through tr(), so a change of language shows from
 * their next call. Website addresses also draw on the running language code, the settings and an
 * open session.
 */
#include "core/ktranslator.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/ksession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QUrl>
#include <QLocale>
#include <QSettings>

#include <limits>

namespace {
const char *const languageKey = "Kernel/Language";

// The one folder that "languages:" points at.
QString languagesFolder()
{
    const QStringList folders = QDir::searchPaths(QStringLiteral("languages"));
    // The first search path that exists as a folder wins, so catalogues are not merged from
    // several; with none the result is empty.
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir())
            return QDir(folder).absolutePath();
    }
    return QString();
}
}

KTranslator::KTranslator(QObject *parent)
    : QTranslator(parent)
{
    QLocale::setDefault(QLocale(QLocale::English));
    // Must exist before loadLanguage() runs, which loads Qt's catalogue into it without a null
    // check.
    mQtTranslator = new QTranslator(this);
    // The last one installed is asked first: Qt's own texts, then ours, which always answer.
    QCoreApplication::installTranslator(this);
    QCoreApplication::installTranslator(mQtTranslator);
    // No language chosen is the program's own, English, as the options show it: its
    // catalogue names the language and counts in English.
    const QString saved = savedLanguage();
    // A saved code is tried alone: if no catalogue carries it, nothing is loaded and the source
    // texts show. English is tried only when no code is saved.
    if (!saved.isEmpty() || !loadLanguage(QStringLiteral("en")))
        loadLanguage(saved);
}

KTranslator::~KTranslator()
{
    // Both leave the application's list while this object is still whole; the Qt translator is a
    // child, deleted later by the QObject base.
    QCoreApplication::removeTranslator(mQtTranslator);
    QCoreApplication::removeTranslator(this);
}

QString KTranslator::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    // Counted texts are left to Qt as the catalogue gives them.
    if (n >= 0)
        return text;
    // The fallback on the source text happens here and not in Qt, so that placeholders are
    // expanded in texts the catalogue lacks, too.
    if (text.isEmpty()) {
        if (!sourceText || !*sourceText)
            return text;
        text = QString::fromUtf8(sourceText);
    }
    return expandPlaceholders(text);
}

QString KTranslator::expandPlaceholders(QString text) const
{
    // Most texts hold no placeholder: one scan for the dollar sign settles them.
    qsizetype p = text.indexOf(QLatin1Char('$'));
    if (p < 0)
        return text;
    static const QString open = QStringLiteral("${");
    static const QString linkPrefix = QStringLiteral("LINKWEBSITE:");
    p = text.indexOf(open, p);
    while (p >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), p);
        if (close < 0)
            break;
        // For "${PRODUCTNAME}" at position 0 the brace closes at 13: the placeholder is 14
        // characters, and dropping "${" and "}" leaves the 11 of the key.
        const QString placeholder = text.mid(p, close - p + 1);
        const QString key = placeholder.mid(2, placeholder.size() - 3);
        QString value;
        bool known = true;
        if (key == QLatin1String("PRODUCTNAME"))
            value = QCoreApplication::applicationName();
        else if (key == QLatin1String("FULLPRODUCTNAME"))
            value = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        else if (key == QLatin1String("PRODUCTDOMAIN"))
            value = KMainServices::productDomain();
        else if (key.startsWith(linkPrefix))
            value = websiteUrl(key.mid(linkPrefix.size()));
        else
            known = false;

        if (known) {
            // Replaces every occurrence of this placeholder at once. The search goes on behind the
            // value put in here, so a "${" inside that value is not taken for a new placeholder at
            // this spot.
            text.replace(placeholder, value);
            p = text.indexOf(open, p + value.size());
        } else {
            // An unknown key stays in the text as written; stepping over its brace keeps the loop
            // moving forward.
            p = text.indexOf(open, close + 1);
        }
    }
    return text;
}

QStringList KTranslator::catalogueFiles()
{
    // An empty path must not reach QDir, which would take it for the working directory.
    const QString folder = languagesFolder();
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    // "<program>_*.qm" in any letter case, matched by hand: a wildcard filter compiles a
    // regular expression, and nothing else at start needs the expression engine. The
    // folder's own order, unsorted, as a filter lists it.
    const QString prefix = QCoreApplication::applicationName().toLower() + QLatin1Char('_');
    const QLatin1String extension(".qm");
    QStringList files;
    QDirIterator entries(folder, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.size() >= prefix.size() + extension.size() && name.startsWith(prefix, Qt::CaseInsensitive)
            && name.endsWith(extension, Qt::CaseInsensitive))
            files << dir.absoluteFilePath(name);
    }
    return files;
}

// The code is compared with the catalogue's own "system" entry, not with the file name, ignoring
// case. If no file matches, the result is false and the current catalogue, language code and
// locale stay as they were.
bool KTranslator::loadLanguage(const QString &code)
{
    const QString wanted = code.toLower();
    for (const QString &file : catalogueFiles()) {
        // A separate translator reads each candidate, so the running catalogue is replaced only
        // once the right file is found.
        QTranslator probe;
        if (!probe.load(file))
            continue;
        if (probe.translate("KTranslator", "system").toLower() != wanted)
            continue;

        if (!load(file))
            continue;
        // Goes through this class's translate(), so a catalogue without the entry yields "EN" and
        // the code is not left empty.
        mLanguageCode = translate("KTranslator", "EN", "Language code for online servers and commands");
        const QFileInfo info(file);
        const QString prefix = QCoreApplication::applicationName().toLower() + QLatin1Char('_');
        // The name behind the prefix, up to the first dot: "<program>_pt_BR.qm" gives "pt_BR". It
        // names both the locale and Qt's catalogue, so the file name must carry a locale name even
        // though the choice rests on the entry inside.
        QString suffix = info.fileName().mid(prefix.size());
        suffix = suffix.left(suffix.indexOf(QLatin1Char('.')));
        QLocale::setDefault(QLocale(suffix));
        // Without Qt's own catalogue its dialogs simply stay in English.
        if (!mQtTranslator->load(QStringLiteral("qt_") + suffix, info.absolutePath()))
            qCDebug(lcCore) << "No Qt catalogue for" << suffix;
        qCInfo(lcCore) << "Language loaded:" << suffix;
        return true;
    }
    return false;
}

// Reads the installed files anew on each call. Two files with one code are both listed, though
// loadLanguage() takes the first of them that loads.
QList<QPair<QString, QString>> KTranslator::languages() const
{
    QList<QPair<QString, QString>> list;
    for (const QString &file : catalogueFiles()) {
        QTranslator probe;
        if (!probe.load(file))
            continue;
        const QString code = probe.translate("KTranslator", "system").toLower();
        QString name = probe.translate("KTranslator", "System");
        const QString translator = probe.translate("KTranslator", "Translator");
        if (name.isEmpty() || code.isEmpty())
            continue;
        // "Translator" and "X" count as entries left unfilled and give no credit. The credit's
        // wording comes from the running language, not from the catalogue listed.
        if (!translator.isEmpty() && translator != QLatin1String("Translator") && translator != QLatin1String("X"))
            name += QStringLiteral(" (") + tr("Translated by %1").arg(translator) + QLatin1Char(')');
        list.append({name, code});
    }
    return list;
}

QString KTranslator::savedLanguage() const
{
    return QSettings().value(QLatin1String(languageKey)).toString();
}

// Only stores the choice; the loaded catalogue changes when loadLanguage() is called or a new
// translator is constructed.
void KTranslator::saveLanguage(const QString &code)
{
    QSettings().setValue(QLatin1String(languageKey), code);
}

// Asks the base class directly, because the override would hide a missing entry behind its source
// text and expand placeholders.
QString KTranslator::systemLanguageText() const
{
    const QString text = QTranslator::translate("KTranslator", "System", "Symbolic localized language name");
    return text.isEmpty() ? QStringLiteral("System") : text;
}

// Lower case, as languages() lists the codes and loadLanguage() compares them.
QString KTranslator::settingsLanguageCode() const
{
    const QString text = QTranslator::translate("KTranslator", "system", "Language code in settings");
    return text.isEmpty() ? QStringLiteral("system") : text.toLower();
}

QString KTranslator::websiteUrl(const QString &pageKey)
{
    const KMainServices *app = KMainServices::instance();
    const KTranslator *translator = app ? app->translator() : nullptr;
    // Values go in as they are: the website reads them that way.
    QString query = QStringLiteral("?param_version=") + QCoreApplication::applicationVersion()
        + QStringLiteral("&param_lg=") + (translator ? translator->languageCode() : QString())
        + QStringLiteral("&param_page=") + pageKey + QStringLiteral("&param_branding=")
        + (app ? app->branding() : QString());
    const KSession *session = KMainServices::currentSession();
    // Only an opened session adds the user's name, community and session id; otherwise the address
    // carries none of them.
    if (session && session->isOpened()) {
        query += QStringLiteral("&param_user_name=") + session->myName() + QStringLiteral("&param_community=")
            + session->myCommunityName() + QStringLiteral("&param_sid=") + session->sessionId();
    }

    const QString base = websiteBase() + QStringLiteral("/software-website/");
    QString page;
    if (pageKey == QLatin1String("news"))
        page = QStringLiteral("news.php");
    else if (pageKey == QLatin1String("advertising"))
        page = QStringLiteral("advertising.php");
    else if (pageKey == QLatin1String("playtraffic"))
        page = QStringLiteral("playtraffic.php");
    else if (pageKey == QLatin1String("logo"))
        page = QStringLiteral("logo.php");
    else
        page = QStringLiteral("redirect.php");
    return base + page + query;
}

// The setting is read at each call, so a changed value counts from the next address built.
QString KTranslator::websiteBase()
{
    const QString fallback = QStringLiteral("https://www.") + KMainServices::productDomain();
    const QString setting = QSettings().value(QStringLiteral("Network/Website")).toString().trimmed();
    if (setting.isEmpty())
        return fallback;
    const QUrl url(setting, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Signed in, the query carries the session id: it never travels in clear, but to
    // this computer.
    const bool secure = scheme == QLatin1String("https");
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" over http is
    // refused while a numeric loopback address passes.
    const bool local = scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !(secure || local)) {
        qCWarning(lcCore) << "website address refused: https, or http to a loopback address only";
        return fallback;
    }
    // Keeps scheme, host and port: a setting with port 8443 and path "/test" keeps the port and
    // loses the path, as websiteUrl() appends its own.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString KTranslator::removeAccents(const QString &text)
{
    // The two strings are parallel: the character at position i becomes the one at i in the
    // second, so both must keep the same length and order. Accented capitals turn into small
    // letters while plain capitals stay: "Élan" gives "elan", "Elan" stays "Elan".
    static const QString accented = QStringLiteral("àâäåãáÂÄÀÅÃÁæÆçÇéèêëÉÊËÈïîìíÏÎÌÍñÑöôóòõÓÔÖÒÕšùûüúÜÛÙÚýÿž");
    static const QString plain = QStringLiteral("aaaaaaaaaaaaaacceeeeeeeeiiiiiiiinnoooooooooosuuuuuuuuyyz");
    QString result = text;
    for (QChar &c : result) {
        const qsizetype i = accented.indexOf(c);
        if (i >= 0)
            c = plain.at(i);
    }
    return result;
}

// Kinds 1 to 3 use the date; without a valid one, sinceText() says "always". Values outside 0 to 6
// give an empty text.
QString KTranslator::userTypeText(int kind, const QDate &since)
{
    switch (kind) {
    case 0: return tr("Me");
    case 1:
        return tr("Accepted in my network since %1",
                  "the parameter is either a day of the week or in the format \"the 1/1/1979\"")
            .arg(sinceText(since));
    case 2:
        return tr("Invited in my network since %1",
                  "the parameter is either a day of the week or in the format \"the 1/1/1979\"")
            .arg(sinceText(since));
    case 3:
        return tr("User who invites me in his/her network since %1",
                  "the parameter is either a day of the week or in the format \"the 1/1/1979\"")
            .arg(sinceText(since));
    case 4: return tr("Banned from my network");
    case 5: return tr("Type of user not found");
    case 6: return tr("Unknown user type");
    default: return QString();
    }
}

QString KTranslator::userKindName(int kind)
{
    switch (kind) {
    case 0: return tr("Me");
    case 1: return tr("Accepted user");
    case 2: return tr("Invited user");
    case 3: return tr("User who invites me");
    case 4: return tr("Banned user");
    case 5: return tr("Type of user not found");
    case 6: return tr("Unknown user type");
    default: return QString();
    }
}

QString KTranslator::pendingInvitationsText(qint32 count)
{
    if (count < 0)
        return QString();
    if (count == 0)
        return tr("You don't have any invitation to answer");
    // One has its own sentence, since tr() without a count picks no plural form.
    if (count == 1)
        return tr("You have 1 invitation waiting to be answered");
    return tr("You have %1 invitations waiting to be answered").arg(count);
}

QString KTranslator::formatSize(qint64 bytes)
{
    if (bytes < 0)
        return tr("Unknown");
    // Five units, in step with the loop's limit of 4: larger sizes stay in TB and the index never
    // leaves the array.
    const QString units[] = {tr("B"), tr("KB"), tr("MB"), tr("GB"), tr("TB")};
    double x = double(bytes);
    int i = 0;
    // 1000 already counts in the next unit, divided by 1024.
    while (x >= 1000 && i < 4) {
        x /= 1024;
        ++i;
    }
    // 999 gives "999 B"; 1000 becomes 0.98 and shows as 1.0 KB; 1048576 passes through 1024 KB to
    // 1.0 MB.
    return QLocale().toString(x, 'f', i == 0 ? 0 : 1) + QLatin1Char(' ') + units[i];
}

QString KTranslator::formatSizeAndFileCount(qint32 files, qint64 bytes)
{
    if (files < 0)
        return tr("Unknown");
    const QString count = files == 1 ? tr("1 file") : tr("%1 files").arg(QLocale().toString(files));
    // An unknown size keeps its count, as in "Unknown (3 files)"; a negative count makes the whole
    // text "Unknown".
    return QStringLiteral("%1 (%2)").arg(formatSize(bytes), count);
}

QString KTranslator::formatSizeProgress(qint64 done, qint64 total)
{
    // With both unknown a single "Unknown" is enough; with one unknown, each side is still
    // written.
    if (done < 0 && total < 0)
        return formatSize(total);
    return formatSize(done) + QLatin1Char('/') + formatSize(total);
}

QString KTranslator::formatSpeed(double kbps)
{
    if (kbps < 0)
        return QStringLiteral("--%1- %2").arg(QLocale().decimalPoint(), tr("KB/s"));
    if (kbps < 1000)
        return QLocale().toString(kbps, 'f', 1) + QLatin1Char(' ') + tr("KB/s");
    // Switches at 1000 and divides by 1024 like formatSize(), but MB/s is the last unit.
    return QLocale().toString(kbps / 1024, 'f', 1) + QLatin1Char(' ') + tr("MB/s");
}

QString KTranslator::formatDuration(qint32 seconds)
{
    if (seconds < 0)
        return QStringLiteral("--:--:--");
    // Only the hours are capped: 3661 gives 01:01:01, and 363661, which is 101 hours, gives
    // 99:01:01.
    const int hours = qMin(seconds / 3600, 99);
    const int minutes = (seconds / 60) % 60;
    const int secs = seconds % 60;
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(hours, 2, 10, zero).arg(minutes, 2, 10, zero).arg(secs, 2, 10, zero);
}

// Puts the containing folder before its parent path: "a\b\c.txt" gives "\b ( a )", the backslash
// staying with the folder. Fewer than two backslashes give an empty text.
QString KTranslator::formatLocation(const QString &path)
{
    const qsizetype last = path.lastIndexOf(QLatin1Char('\\'));
    if (last < 0)
        return QString();
    const QString rest = path.left(last);
    const qsizetype parent = rest.lastIndexOf(QLatin1Char('\\'));
    if (parent < 0)
        return QString();
    // Both values go in with one arg() call, so a "%2" in a folder name is not taken for a marker.
    return QStringLiteral("%1 ( %2 )").arg(rest.mid(parent), rest.left(parent));
}
