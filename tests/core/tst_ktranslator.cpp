#include "testmainapp.h"
#include "core/kclock.h"
#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "transfers/knetworktraffic.h"
#include "testpaths.h"
#include "urlcatcher.h"

#include <QGuiApplication>
#include <QDomDocument>
#include <QPixmap>
#include <QtTest>

// The translator inside the real application object: catalogue choice from the
// settings, placeholders, website addresses.
class tst_KTranslator : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frenchChosenFromSettings_data();
    void frenchChosenFromSettings();
    void noMatchingCatalogue_data();
    void noMatchingCatalogue();
    void nothingSavedIsEnglish();
    void catalogueChoiceAmongSeveral_data();
    void catalogueChoiceAmongSeveral();
    void languageList();
    void programLanguagesAreApplied_data();
    void programLanguagesAreApplied();
    void plainTextsInFrench_data();
    void plainTextsInFrench();
    void datesInTheLanguage_data();
    void datesInTheLanguage();
    void catalogueFileNames_data();
    void catalogueFileNames();
    void placeholders_data();
    void placeholders();
    void countedTextsAreLeftToQt();
    void websiteUrl_data();
    void websiteUrl();
    void websiteUrlSignedIn();
    void websiteFromSetting_data();
    void websiteFromSetting();
    void linkTargets_data();
    void linkTargets();
    void linksOpenThroughTheDesktopHandler();
    void countryTable();
    void countryLookups_data();
    void countryLookups();
    void countryFlag_data();
    void countryFlag();
    // Last: it leaves the application's translator in another language.
    void countryColumnsFollowLanguageCode();

private:
    QStringList mLanguageFolders;
};

namespace {
const char *const siteBase = "https://www.tessaloom.example/software-website/";

void saveLanguage(const QString &code)
{
    QSettings settings;
    settings.setValue(QStringLiteral("Kernel/Language"), code);
}
}

void tst_KTranslator::init()
{
    mLanguageFolders = QDir::searchPaths(QStringLiteral("languages"));
    QLocale::setDefault(QLocale(QLocale::English));
}

void tst_KTranslator::cleanup()
{
    QDir::setSearchPaths(QStringLiteral("languages"), mLanguageFolders);
    QSettings().remove(QStringLiteral("Kernel/Language"));
    QSettings().remove(QStringLiteral("Network/Website"));
    QLocale::setDefault(QLocale(QLocale::English));
}

void tst_KTranslator::frenchChosenFromSettings_data()
{
    QTest::addColumn<QString>("saved");
    QTest::newRow("lower case") << QStringLiteral("fr");
    QTest::newRow("upper case") << QStringLiteral("FR");
    QTest::newRow("mixed case") << QStringLiteral("Fr");
}

void tst_KTranslator::frenchChosenFromSettings()
{
    QFETCH(QString, saved);
    saveLanguage(saved);
    KTranslator translator(nullptr);

    QCOMPARE(translator.savedLanguage(), saved);
    QCOMPARE(translator.languageCode(), QStringLiteral("FR"));
    QCOMPARE(translator.settingsLanguageCode(), QStringLiteral("fr"));
    QCOMPARE(translator.systemLanguageText(), QStringLiteral("Français"));
    QCOMPARE(QLocale().language(), QLocale::French);

    // Through the application, as every tr() of the program asks.
    QCOMPARE(QCoreApplication::translate("KTranslator", "today"), QStringLiteral("aujourd'hui"));
    QCOMPARE(KTranslator::formatSize(2048), QStringLiteral("2,0 Ko"));
    QCOMPARE(QCoreApplication::translate("KMain",
                                         "${PRODUCTNAME} is not available now. You cannot invite user at this time."),
             QStringLiteral("TessaLoom n'est pas disponible pour le moment. "
                            "Vous ne pouvez pas inviter d'utilisateur maintenant."));
    // Texts of the other parts of the program are in the same catalogue.
    QCOMPARE(QCoreApplication::translate("WError", "The servers did not respond"),
             QStringLiteral("Les serveurs n'ont pas répondu"));
    QCOMPARE(QCoreApplication::translate("KUserAccepted", "Connected"), QStringLiteral("Connecté"));
    // Qt's own texts come from its catalogue of the same language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    // A text the catalogue lacks stays in English.
    QCOMPARE(QCoreApplication::translate("KTranslator", "No such text here"), QStringLiteral("No such text here"));
}

void tst_KTranslator::noMatchingCatalogue_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("saved");
    QTest::newRow("unknown code") << QString() << QStringLiteral("zz");
    QTest::newRow("no catalogue folder") << QStringLiteral("/nonexistent/languages") << QStringLiteral("fr");
}

void tst_KTranslator::noMatchingCatalogue()
{
    QFETCH(QString, folder);
    QFETCH(QString, saved);
    if (!folder.isEmpty())
        QDir::setSearchPaths(QStringLiteral("languages"), {folder});
    saveLanguage(saved);
    KTranslator translator(nullptr);

    QVERIFY(!translator.loadLanguage(saved));
    QVERIFY(translator.languageCode().isEmpty());
    QCOMPARE(translator.systemLanguageText(), QStringLiteral("System"));
    QCOMPARE(translator.settingsLanguageCode(), QStringLiteral("system"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QCOMPARE(QCoreApplication::translate("KTranslator", "today"), QStringLiteral("today"));
}

// A user who never chose a language has the program's own: the English catalogue names it,
// tells the servers and the website "EN" and counts in English.
void tst_KTranslator::nothingSavedIsEnglish()
{
    KTranslator translator(nullptr);
    QVERIFY(translator.savedLanguage().isEmpty());
    QCOMPARE(translator.languageCode(), QStringLiteral("EN"));
    QCOMPARE(translator.systemLanguageText(), QStringLiteral("English"));
    QCOMPARE(translator.settingsLanguageCode(), QStringLiteral("en"));
    QCOMPARE(QLocale().language(), QLocale::English);
    QCOMPARE(QCoreApplication::translate("WCreateDownloads", "%n files", nullptr, 1), QStringLiteral("1 file"));
    QCOMPARE(QCoreApplication::translate("KTranslator", "today"), QStringLiteral("today"));
}

void tst_KTranslator::catalogueChoiceAmongSeveral_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("today");
    QTest::newRow("code stored in upper case in the catalogue")
        << QStringLiteral("de") << QStringLiteral("DE") << QStringLiteral("heute");
    QTest::newRow("french") << QStringLiteral("FR") << QStringLiteral("FR") << QStringLiteral("aujourd'hui");
    // Both are empty: a catalogue that names no code matches an empty choice.
    QTest::newRow("empty choice") << QString() << QStringLiteral("EO") << QStringLiteral("today");
}

void tst_KTranslator::catalogueChoiceAmongSeveral()
{
    QFETCH(QString, saved);
    QFETCH(QString, code);
    QFETCH(QString, today);
    QDir::setSearchPaths(QStringLiteral("languages"), {QStringLiteral(TL_FIXTURE_LANGUAGES)});
    saveLanguage(saved);
    KTranslator translator(nullptr);
    QCOMPARE(translator.languageCode(), code);
    QCOMPARE(QCoreApplication::translate("KTranslator", "today"), today);
}

void tst_KTranslator::languageList()
{
    QDir::setSearchPaths(QStringLiteral("languages"), {QStringLiteral(TL_FIXTURE_LANGUAGES)});
    KTranslator translator(nullptr);
    auto list = translator.languages();
    std::sort(list.begin(), list.end());
    // The catalogue without a code is left out; "X" names no translator.
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("Deutsch (Translated by Hans Muster)"), QStringLiteral("de")},
        {QStringLiteral("Français"), QStringLiteral("fr")},
    };
    QCOMPARE(list, expected);
}

void tst_KTranslator::programLanguagesAreApplied_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QLocale::Language>("locale");
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("EN") << QStringLiteral("English")
                             << QStringLiteral("today") << QLocale::English;
    QTest::newRow("French") << QStringLiteral("fr") << QStringLiteral("FR") << QStringLiteral("Français")
                            << QStringLiteral("aujourd'hui") << QLocale::French;
}

void tst_KTranslator::programLanguagesAreApplied()
{
    // The program's own catalogues: its own language is offered beside French, and a
    // start with either saved runs in it.
    QFETCH(QString, saved);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, today);
    QFETCH(QLocale::Language, locale);
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    saveLanguage(saved);
    KTranslator translator(nullptr);
    const auto offered = translator.languages();
    QVERIFY(offered.contains(qMakePair(QStringLiteral("English"), QStringLiteral("en"))));
    QVERIFY(offered.contains(qMakePair(QStringLiteral("Français"), QStringLiteral("fr"))));
    QCOMPARE(translator.languageCode(), code);
    QCOMPARE(translator.settingsLanguageCode(), saved);
    QCOMPARE(translator.systemLanguageText(), name);
    QCOMPARE(QLocale().language(), locale);
    QCOMPARE(QCoreApplication::translate("KTranslator", "today"), today);
}

void tst_KTranslator::plainTextsInFrench_data()
{
    // Texts a user read as rough English, and the dates: each reads plainly in English and
    // has its French in the catalogue the program ships.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("disambiguation");
    QTest::addColumn<QString>("french");
    const auto row = [](const char *context, const char *source, const char *french, const char *disambiguation = "") {
        QTest::newRow(source) << QString::fromLatin1(context) << QString::fromLatin1(source)
                              << QString::fromLatin1(disambiguation) << QString::fromUtf8(french);
    };
    row("WUserDetails", "Availability", "Disponibilité");
    row("WUserProfile", "Availability", "Disponibilité", "Name of the category in the profile");
    row("WChatOptions", "Play a sound when a new message arrives", "Jouer un son à l'arrivée d'un nouveau message");
    row("WNetworkOptions", "You are connected directly.", "Vous êtes connecté en connexion directe.");
    row("WInviteUserUsers", "1 user found", "1 utilisateur trouvé");
    row("WInviteUserUsers", "%1 users found", "%1 utilisateurs trouvés");
    row("WProfile", "Please select a user", "Veuillez choisir un utilisateur");
    row("WUserProfile", "Your account is visible to all users. So you might be invited by other (unknown) users.",
        "Votre compte est visible de tous les utilisateurs. Vous pouvez donc être invité par d'autres "
        "utilisateurs (inconnus).");
    row("WNetworkOptions", "Configure the way you want ${PRODUCTNAME} to connect",
        "Choisissez comment TessaLoom se connecte");
}

void tst_KTranslator::plainTextsInFrench()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, disambiguation);
    QFETCH(QString, french);
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    saveLanguage(QStringLiteral("fr"));
    KTranslator translator(nullptr);
    QCOMPARE(translator.languageCode(), QStringLiteral("FR"));
    const QByteArray c = context.toLatin1(), t = source.toLatin1(), d = disambiguation.toLatin1();
    QCOMPARE(QCoreApplication::translate(c.constData(), t.constData(), d.isEmpty() ? nullptr : d.constData()), french);
    // One date form, the language's own, with the whole year.
    QCOMPARE(KTranslator::dateText(QDate(2026, 12, 17)), QStringLiteral("17/12/2026"));
    QCOMPARE(KTranslator::dateTimeText(QDateTime(QDate(2026, 12, 17), QTime(4, 44))),
             QStringLiteral("17/12/2026 04:44"));
}

void tst_KTranslator::datesInTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("date");

    // The clock reads 18 December 2026 at noon; the date shown was at 8:06 in the morning.
    QTest::newRow("English, today") << "en" << 0 << "12/18/2026 8:06 AM"
                                    << "today, 8:06 AM"
                                    << "12/18/2026";
    QTest::newRow("English, yesterday") << "en" << 1 << "12/17/2026 8:06 AM"
                                        << "yesterday, 8:06 AM"
                                        << "12/17/2026";
    QTest::newRow("English, older") << "en" << 40 << "11/8/2026 8:06 AM"
                                    << "the 11/8/2026, 8:06 AM"
                                    << "11/8/2026";
    QTest::newRow("French, today") << "fr" << 0 << "18/12/2026 08:06"
                                   << "aujourd'hui, 08:06"
                                   << "18/12/2026";
    QTest::newRow("French, yesterday") << "fr" << 1 << "17/12/2026 08:06"
                                       << "hier, 08:06"
                                       << "17/12/2026";
    QTest::newRow("French, older") << "fr" << 40 << "08/11/2026 08:06"
                                   << "le 08/11/2026, 08:06"
                                   << "08/11/2026";
}

// One form of dates for the program's language, whatever the page: the date and the time
// in the same form alone, after a relative day, and in the media page's form.
void tst_KTranslator::datesInTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, daysAgo);
    QFETCH(QString, dateTime);
    QFETCH(QString, relative);
    QFETCH(QString, date);
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    saveLanguage(language);
    KTranslator translator(nullptr);
    KClock::set([] { return QDateTime(QDate(2026, 12, 18), QTime(12, 0)); });
    const auto restore = qScopeGuard([] { KClock::set({}); });
    const QDateTime when(QDate(2026, 12, 18).addDays(-daysAgo), QTime(8, 6));
    // The locale may write its own spaces (a narrow one before AM): compared as plain spaces.
    const auto plain = [](QString text) { return text.replace(QChar(0x202F), u' ').replace(QChar(0xA0), u' '); };
    QCOMPARE(plain(KTranslator::dateTimeText(when)), dateTime);
    QCOMPARE(plain(KTranslator::relativeDateTimeText(when)), relative);
    QCOMPARE(KTranslator::dateText(when.date()), date);
    QCOMPARE(plain(QLocale().toString(when, KTranslator::dateTimeFormat())), dateTime);
}

void tst_KTranslator::catalogueFileNames_data()
{
    // Entries of the catalogue folder: "name=what", what being a fixture catalogue's
    // language, "dir" for a folder, "link:<language>" for a link to a catalogue kept
    // elsewhere, "broken" for a link to nothing.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("listed");
    const QStringList none;
    const QStringList de{QStringLiteral("de")};
    QTest::newRow("plain name") << QStringList{QStringLiteral("tessaloom_de.qm=de")} << QStringLiteral("de")
                                << QStringLiteral("DE") << de;
    QTest::newRow("name in capitals") << QStringList{QStringLiteral("TESSALOOM_DE.QM=de")} << QStringLiteral("de")
                                      << QStringLiteral("DE") << de;
    QTest::newRow("extension in mixed case")
        << QStringList{QStringLiteral("TessaLoom_de.Qm=de")} << QStringLiteral("DE") << QStringLiteral("DE") << de;
    QTest::newRow("nothing between the underscore and the extension")
        << QStringList{QStringLiteral("tessaloom_.qm=de")} << QStringLiteral("de") << QStringLiteral("DE") << de;
    QTest::newRow("link to a catalogue") << QStringList{QStringLiteral("tessaloom_de.qm=link:de")}
                                         << QStringLiteral("de") << QStringLiteral("DE") << de;
    QTest::newRow("another program's catalogue")
        << QStringList{QStringLiteral("otherloom_de.qm=de"), QStringLiteral("qt_de.qm=de")} << QStringLiteral("de")
        << QString() << none;
    QTest::newRow("no underscore") << QStringList{QStringLiteral("tessaloomde.qm=de")} << QStringLiteral("de")
                                   << QString() << none;
    QTest::newRow("name before the program's")
        << QStringList{QStringLiteral("mytessaloom_de.qm=de")} << QStringLiteral("de") << QString() << none;
    QTest::newRow("another extension after it")
        << QStringList{QStringLiteral("tessaloom_de.qm.old=de"), QStringLiteral("tessaloom_de.qmx=de")}
        << QStringLiteral("de") << QString() << none;
    QTest::newRow("a folder and a broken link")
        << QStringList{QStringLiteral("tessaloom_de.qm=dir"), QStringLiteral("tessaloom_fr.qm=broken")}
        << QStringLiteral("de") << QString() << none;
    QTest::newRow("among others") << QStringList{QStringLiteral("readme.txt=de"), QStringLiteral("tessaloom_de.ts=de"),
                                                 QStringLiteral("Tessaloom_fr.qm=fr"),
                                                 QStringLiteral("tessaloom_de.qm=de")}
                                  << QStringLiteral("fr") << QStringLiteral("FR")
                                  << QStringList{QStringLiteral("de"), QStringLiteral("fr")};
}

void tst_KTranslator::catalogueFileNames()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, saved);
    QFETCH(QString, code);
    QFETCH(QStringList, listed);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir fixtures(QStringLiteral(TL_FIXTURE_LANGUAGES));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("languages")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("elsewhere")));
    const QString folder = root.filePath(QStringLiteral("languages"));
    for (const QString &entry : entries) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString what = entry.section(QLatin1Char('='), 1);
        const QString path = folder + QLatin1Char('/') + name;
        if (what == QLatin1String("dir")) {
            QVERIFY(QDir(folder).mkdir(name));
        } else if (what == QLatin1String("broken")) {
            QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere/missing.qm")), path));
        } else if (what.startsWith(QLatin1String("link:"))) {
            const QString kept = root.filePath(QStringLiteral("elsewhere/") + what.mid(5) + QStringLiteral(".qm"));
            QVERIFY(QFile::copy(fixtures.filePath(QStringLiteral("tessaloom_") + what.mid(5) + QStringLiteral(".qm")),
                                kept));
            QVERIFY(QFile::link(kept, path));
        } else {
            QVERIFY(QFile::copy(fixtures.filePath(QStringLiteral("tessaloom_") + what + QStringLiteral(".qm")), path));
        }
    }
    QDir::setSearchPaths(QStringLiteral("languages"), {folder});
    saveLanguage(saved);
    KTranslator translator(nullptr);
    QCOMPARE(translator.languageCode(), code);
    QStringList codes;
    for (const auto &language : translator.languages())
        codes << language.second;
    codes.sort();
    QCOMPARE(codes, listed);
}

void tst_KTranslator::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("product name") << QStringLiteral("Open ${PRODUCTNAME}") << QStringLiteral("Open TessaLoom");
    QTest::newRow("full product name") << QStringLiteral("${FULLPRODUCTNAME}") << QStringLiteral("TessaLoom 3.01.006");
    QTest::newRow("twice") << QStringLiteral("${PRODUCTNAME} and ${PRODUCTNAME}")
                           << QStringLiteral("TessaLoom and TessaLoom");
    QTest::newRow("others' keys stay") << QStringLiteral("${FROM} invites you to check out ${PRODUCTNAME}")
                                       << QStringLiteral("${FROM} invites you to check out TessaLoom");
    QTest::newRow("unknown key stays") << QStringLiteral("Hello ${NAME}") << QStringLiteral("Hello ${NAME}");
    QTest::newRow("case matters") << QStringLiteral("${productname}") << QStringLiteral("${productname}");
    QTest::newRow("empty key") << QStringLiteral("a ${} b") << QStringLiteral("a ${} b");
    QTest::newRow("no closing brace") << QStringLiteral("${PRODUCTNAME} ${PRODUCTNAME")
                                      << QStringLiteral("TessaLoom ${PRODUCTNAME");
    QTest::newRow("domain") << QStringLiteral("www.${PRODUCTDOMAIN}") << QStringLiteral("www.tessaloom.example");
    QTest::newRow("website link") << QStringLiteral("See ${LINKWEBSITE:legal}.")
                                  << QStringLiteral("See ") + QLatin1String(siteBase)
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=legal&param_branding=.");
    QTest::newRow("error help link") << QStringLiteral("${LINKWEBSITE:help_error!DOES_NOT_RESPOND}")
                                     << QLatin1String(siteBase)
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=help_error!DOES_NOT_RESPOND"
                             "&param_branding=");
    QTest::newRow("no placeholder") << QStringLiteral("Plain text") << QStringLiteral("Plain text");
    QTest::newRow("dollar before the placeholder")
        << QStringLiteral("$5 or $ {x} for ${PRODUCTNAME}") << QStringLiteral("$5 or $ {x} for TessaLoom");
    QTest::newRow("dollars alone") << QStringLiteral("$$ and $") << QStringLiteral("$$ and $");
    QTest::newRow("placeholder at the end") << QStringLiteral("$${PRODUCTNAME}") << QStringLiteral("$TessaLoom");
}

void tst_KTranslator::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QByteArray source = text.toUtf8();
    QCOMPARE(QCoreApplication::translate("tst_KTranslator", source.constData()), expected);
}

void tst_KTranslator::countedTextsAreLeftToQt()
{
    QCOMPARE(QCoreApplication::translate("tst_KTranslator", "${PRODUCTNAME}: %n user(s)", nullptr, 2),
             QStringLiteral("${PRODUCTNAME}: 2 user(s)"));
}

void tst_KTranslator::websiteUrl_data()
{
    QTest::addColumn<QString>("pageKey");
    QTest::addColumn<QString>("branding");
    QTest::addColumn<QString>("expected");
    const QString base = QLatin1String(siteBase);
    QTest::newRow("news") << QStringLiteral("news") << QString()
                          << base
            + QStringLiteral("news.php?param_version=3.01.006&param_lg=EN&param_page=news&param_branding=");
    QTest::newRow("advertising")
        << QStringLiteral("advertising") << QString()
        << base
            + QStringLiteral(
                "advertising.php?param_version=3.01.006&param_lg=EN&param_page=advertising&param_branding=");
    QTest::newRow("playtraffic")
        << QStringLiteral("playtraffic") << QString()
        << base
            + QStringLiteral(
                "playtraffic.php?param_version=3.01.006&param_lg=EN&param_page=playtraffic&param_branding=");
    QTest::newRow("logo") << QStringLiteral("logo") << QString()
                          << base
            + QStringLiteral("logo.php?param_version=3.01.006&param_lg=EN&param_page=logo&param_branding=");
    QTest::newRow("other key") << QStringLiteral("legal") << QString()
                               << base
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=legal&param_branding=");
    QTest::newRow("case matters") << QStringLiteral("News") << QString()
                                  << base
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=News&param_branding=");
    QTest::newRow("empty key") << QString() << QString()
                               << base
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=&param_branding=");
    QTest::newRow("branding as it is") << QStringLiteral("update") << QStringLiteral("a&b c")
                                       << base
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=update&param_branding=a&b c");
}

void tst_KTranslator::websiteUrl()
{
    QFETCH(QString, pageKey);
    QFETCH(QString, branding);
    QFETCH(QString, expected);
    TestMainApp::instance()->setBranding(branding);
    QCOMPARE(KTranslator::websiteUrl(pageKey), expected);
    TestMainApp::instance()->loadBranding();
}

void tst_KTranslator::websiteUrlSignedIn()
{
    KNetwork *network = TestMainApp::instance()->network();
    QVERIFY(network);
    QDomDocument doc;
    QVERIFY(
        doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>S-77</sid>"
                                      "<me><id>1</id><name>Alice</name><community><name>Weavers</name></community></me>"
                                      "<groups/></answer>")));
    network->applyOpenAnswer(doc.documentElement());
    const QString signedOut = QLatin1String(siteBase)
        + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=legal&param_branding=");
    // Only an open network adds the user's parameters.
    QCOMPARE(KTranslator::websiteUrl(QStringLiteral("legal")), signedOut);
    network->setState(KNetwork::Opened, 0);
    QCOMPARE(KTranslator::websiteUrl(QStringLiteral("legal")),
             signedOut + QStringLiteral("&param_user_name=Alice&param_community=Weavers&param_sid=S-77"));
    network->setState(KNetwork::Closed, 0);
    QCOMPARE(KTranslator::websiteUrl(QStringLiteral("legal")), signedOut);
}

void tst_KTranslator::websiteFromSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("base");
    const QString product = QStringLiteral("https://www.tessaloom.example");
    QTest::newRow("unset") << QString() << product;
    QTest::newRow("https anywhere") << QStringLiteral("https://site.example:8443")
                                    << QStringLiteral("https://site.example:8443");
    QTest::newRow("loopback http, path dropped")
        << QStringLiteral("http://127.0.0.1:8080/some/where?x=1") << QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("IPv6 loopback") << QStringLiteral("http://[::1]:81") << QStringLiteral("http://[::1]:81");
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://127.0.0.1:9") << QStringLiteral("http://127.0.0.1:9");
    // The query carries the sign-in id: never in clear beyond this computer.
    QTest::newRow("plain http elsewhere") << QStringLiteral("http://192.0.2.7") << product;
    QTest::newRow("plain http to a name") << QStringLiteral("http://localhost:80") << product;
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1") << product;
    QTest::newRow("user info") << QStringLiteral("https://me:secret@site.example") << product;
    QTest::newRow("no host") << QStringLiteral("https://") << product;
    QTest::newRow("not an address") << QStringLiteral("a b c") << product;
}

void tst_KTranslator::websiteFromSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, base);
    if (!setting.isNull())
        QSettings().setValue(QStringLiteral("Network/Website"), setting);
    QCOMPARE(KTranslator::websiteBase(), base);
    QCOMPARE(KTranslator::websiteUrl(QStringLiteral("news")),
             base
                 + QStringLiteral(
                     "/software-website/news.php?param_version=3.01.006&param_lg=EN&param_page=news&param_branding="));
}

void tst_KTranslator::linkTargets_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    const QString site = QStringLiteral("http://127.0.0.1:9/software-website/");
    QTest::newRow("website, capitals") << QStringLiteral("WEBSITE://help_contact")
                                       << site
            + QStringLiteral("redirect.php?param_version=3.01.006&param_lg=EN&param_page=help_contact&param_branding=");
    QTest::newRow("website page with a file")
        << QStringLiteral("website://news/whatever?x=1")
        << site + QStringLiteral("news.php?param_version=3.01.006&param_lg=EN&param_page=news&param_branding=");
    QTest::newRow("https as it is") << QStringLiteral("https://example.org/a?b=c#d")
                                    << QStringLiteral("https://example.org/a?b=c#d");
    QTest::newRow("http as it is") << QStringLiteral("http://example.org/") << QStringLiteral("http://example.org/");
    QTest::newRow("mail") << QStringLiteral("mailto:someone@example.org")
                          << QStringLiteral("mailto:someone@example.org");
    QTest::newRow("file refused") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("script refused") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("custom scheme refused") << QStringLiteral("tessaloom://someone") << QString();
    QTest::newRow("no scheme refused") << QStringLiteral("/relative/page") << QString();
}

void tst_KTranslator::linkTargets()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    QCOMPARE(KLinkOpener::target(QUrl(link)), target.isNull() ? QUrl() : QUrl(target));
}

void tst_KTranslator::linksOpenThroughTheDesktopHandler()
{
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    UrlCatcher catcher;

    QVERIFY(KLinkOpener::open(QUrl(QStringLiteral("Website://news"))));
    QVERIFY(KLinkOpener::open(QUrl(QStringLiteral("mailto:a@example.org"))));
    QVERIFY(!KLinkOpener::open(QUrl(QStringLiteral("file:///etc/passwd"))));

    QCOMPARE(catcher.urls,
             (QList<QUrl>{QUrl(KTranslator::websiteUrl(QStringLiteral("news"))),
                          QUrl(QStringLiteral("mailto:a@example.org"))}));
}

void tst_KTranslator::countryTable()
{
    QCOMPARE(TestMainApp::instance()->translator()->languageCode(), QStringLiteral("EN"));
    const QStringList names = KTranslator::countryNames();
    QCOMPARE(names.size(), 240);
    QCOMPARE(names.first(), QStringLiteral("Andorra"));
    QCOMPARE(names.last(), QStringLiteral("Zimbabwe"));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 240);
    // Every name leads back to its own row.
    for (const QString &name : names)
        QCOMPARE(KTranslator::countryName(KTranslator::countryCode(name)), name);
}

void tst_KTranslator::countryLookups_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("France");
    QTest::newRow("an, former") << QStringLiteral("an") << QStringLiteral("Netherlands antilles");
    QTest::newRow("cs, former") << QStringLiteral("cs") << QStringLiteral("Serbia and montenegro");
    QTest::newRow("ax, accent folded") << QStringLiteral("ax") << QStringLiteral("Aland islands");
    QTest::newRow("ci, one capital") << QStringLiteral("ci") << QStringLiteral("Cote d'ivoire");
    QTest::newRow("kr") << QStringLiteral("kr") << QStringLiteral("Korea, republic of");
    QTest::newRow("vi") << QStringLiteral("vi") << QStringLiteral("Virgin islands, u.s.");
    QTest::newRow("us, two capitals") << QStringLiteral("us") << QStringLiteral("United States of America");
    QTest::newRow("cd") << QStringLiteral("cd") << QStringLiteral("Congo, the democratic republic of the");
    QTest::newRow("cg") << QStringLiteral("cg") << QStringLiteral("Congo");
    QTest::newRow("gb") << QStringLiteral("gb") << QStringLiteral("United kingdom");
    QTest::newRow("upper case code") << QStringLiteral("FR") << QString();
    QTest::newRow("empty code") << QString() << QString();
    QTest::newRow("not in the table: rs") << QStringLiteral("rs") << QString();
    QTest::newRow("not in the table: me") << QStringLiteral("me") << QString();
}

void tst_KTranslator::countryLookups()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(KTranslator::countryName(code), name);
    if (!name.isEmpty())
        QCOMPARE(KTranslator::countryCode(name), code);
}

void tst_KTranslator::countryFlag_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    QTest::newRow("fr") << QStringLiteral("fr") << true;
    QTest::newRow("an, former") << QStringLiteral("an") << true;
    // Not looked up in the table: a flag file is enough.
    QTest::newRow("rs, not in the table") << QStringLiteral("rs") << true;
    QTest::newRow("no such file") << QStringLiteral("qq") << false;
    QTest::newRow("upper case") << QStringLiteral("FR") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leaves the folder") << QStringLiteral("../flags/fr") << false;
}

void tst_KTranslator::countryFlag()
{
    QFETCH(QString, code);
    QFETCH(bool, found);
    // The flags are copied into the build's program folder.
    QCOMPARE(QDir::searchPaths(QStringLiteral("images")),
             QStringList(QCoreApplication::applicationDirPath() + QStringLiteral("/images")));
    const QPixmap flag = KTranslator::countryFlag(code);
    QCOMPARE(flag.isNull(), !found);
    if (found)
        QCOMPARE(flag.size(), QSize(16, 11));
}

void tst_KTranslator::countryColumnsFollowLanguageCode()
{
    KTranslator *translator = TestMainApp::instance()->translator();
    QVERIFY(translator->loadLanguage(QStringLiteral("fr")));
    QCOMPARE(translator->languageCode(), QStringLiteral("FR"));
    QStringList names = KTranslator::countryNames();
    QCOMPARE(names.size(), 240);
    QCOMPARE(names.first(), QStringLiteral("Andorre"));
    QCOMPARE(KTranslator::countryName(QStringLiteral("fr")), QStringLiteral("France"));
    QCOMPARE(KTranslator::countryName(QStringLiteral("us")), QStringLiteral("États-Unis d'Amérique"));
    QCOMPARE(KTranslator::countryName(QStringLiteral("ru")), QStringLiteral("Russie, Féderation de"));
    QCOMPARE(KTranslator::countryName(QStringLiteral("cs")), QStringLiteral("Serbie-et-Monténégro"));
    // Both Congos are "Congo" in French: the first row wins.
    QCOMPARE(KTranslator::countryName(QStringLiteral("cg")), QStringLiteral("Congo"));
    QCOMPARE(KTranslator::countryCode(QStringLiteral("Congo")), QStringLiteral("cd"));
    QCOMPARE(KTranslator::countryCode(QStringLiteral("France")), QStringLiteral("fr"));
    QCOMPARE(KTranslator::countryCode(QStringLiteral("Andorra")), QString());
    QCOMPARE(names.count(QStringLiteral("Congo")), 2);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 239);
    // A French user's first download folder is named in French (a folder already chosen is
    // kept as stored).
    QVERIFY(KNetworkTraffic::defaultDownloadPath(QStringLiteral("A*B"))
                .endsWith(QDir::toNativeSeparators(QStringLiteral("/Téléchargements TessaLoom/a_b"))));

    // Any other code than "FR" reads the English column.
    QDir::setSearchPaths(QStringLiteral("languages"), {QStringLiteral(TL_FIXTURE_LANGUAGES)});
    QVERIFY(translator->loadLanguage(QStringLiteral("de")));
    QCOMPARE(translator->languageCode(), QStringLiteral("DE"));
    names = KTranslator::countryNames();
    QCOMPARE(names.first(), QStringLiteral("Andorra"));
    QCOMPARE(KTranslator::countryCode(QStringLiteral("Congo")), QStringLiteral("cg"));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KTranslator test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ktranslator.moc"
