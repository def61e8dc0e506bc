/*
 * Carries the settings of an earlier program version from its own store into the current one. The
 * system, traffic and chat imports set a flag in the target before they read old values, so they
 * run once; importShares writes an XML definition per shared folder and sets its flag only at the
 * end. The readers at the top find an old key whatever its letter case, give a default for an
 * absent one and nothing for an unreadable one, and unscramble decodes texts. A setting the target
 * already has is kept. Results go to a log that stays open as long as the object.
 */
#include "core/kimportv2.h"

#include "core/kclock.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "platform/ksecretstore.h"

#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

namespace {
const QString kMarker = QStringLiteral("0x410F1294");
// The keychain may ask the user to unlock it; a start waits this long at most.
constexpr int kKeychainWaitMs = 60000;
// Longer than any folder record version 2 wrote; a longer value is not one.
constexpr qsizetype kMaxRecordLength = 65536;
// A logged value is cut here, so a huge value cannot swell the log.
constexpr qsizetype kMaxLoggedLength = 200;
// Used when the old store names no port, so an absent entry can still write a port to the new
// settings.
constexpr int kDefaultPort = 3728;

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// One line per entry: a value never breaks the log's lines, and a huge one is cut.
QString shown(const QString &value)
{
    QString text = value.left(kMaxLoggedLength);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    if (value.size() > kMaxLoggedLength)
        text += QStringLiteral("...");
    return text;
}

// True for a tab, a line break or another character below 0x20, and for 0x7F. The callers refuse
// such a text as a whole instead of cleaning it.
bool hasControl(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Version 2 ran where settings keys ignore letter case: its keys are looked up the same way.
QString storedKey(const QSettings *store, const QString &key)
{
    // A user without a group in the old store has no store pointer at all; the empty key makes the
    // readers below fall back to their defaults.
    if (!store)
        return QString();
    if (store->contains(key))
        return key;
    // The exact spelling was tried first, so this search is for keys that differ in case, and the
    // first one listed wins. allKeys is relative to the open group, so a search in a user's store
    // stays with that user.
    const QStringList keys = store->allKeys();
    for (const QString &k : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

// Absent: empty. A list (an unquoted text with commas in an INI file) is joined back.
QString readText(const QSettings *store, const QString &key)
{
    const QString k = storedKey(store, key);
    if (k.isEmpty())
        return QString();
    const QVariant value = store->value(k);
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

// Absent: the default; present but not a boolean: nothing.
std::optional<bool> readBool(const QSettings *store, const QString &key, bool fallback)
{
    const QString k = storedKey(store, key);
    if (k.isEmpty())
        return fallback;
    const QVariant value = store->value(k);
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    // Text from an INI file counts as well: " TRUE " and "1" are true, while "yes" gives nothing
    // rather than the default.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Absent: the default; present but not a number: nothing.
std::optional<int> readInt(const QSettings *store, const QString &key, int fallback)
{
    const QString k = storedKey(store, key);
    if (k.isEmpty())
        return fallback;
    bool ok = false;
    const int value = store->value(k).toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Enters the child group of that name, ignoring case; false when there is none.
bool enterGroup(QSettings &store, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QStringList groups = store.childGroups();
    QString group = groups.contains(name) ? name : QString();
    for (qsizetype i = 0; group.isEmpty() && i < groups.size(); ++i) {
        if (groups.at(i).compare(name, Qt::CaseInsensitive) == 0)
            group = groups.at(i);
    }
    if (group.isEmpty())
        return false;
    // The group stays open on return: keys read later are relative to it, and importShares enters
    // "Sharings" inside the user's group this way.
    store.beginGroup(group);
    return true;
}

// The version-2 store opened in the user's group, or null when it has none.
std::unique_ptr<QSettings> userStore(const QString &userName)
{
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             KImportV2::storeOrganization(), KImportV2::storeApplication());
    // Null and not an empty store: the readers take a null pointer as a store in which every key
    // is absent.
    if (!enterGroup(*store, userName))
        return nullptr;
    return store;
}

// Saves the password in the keychain and waits for its answer: whether it was kept.
bool keepInKeychain(const QString &user, const QString &password)
{
    QEventLoop loop;
    std::optional<bool> kept;
    // The callback writes to kept and loop by reference, so it must not run after this function
    // has returned. The context is declared last and therefore destroyed before them.
    QObject context;
    KSecretStore::instance()->saveSecret(user, password, &context, [&kept, &loop](bool saved, const QString &why) {
        if (!saved)
            qCWarning(lcCore) << "the imported password was not kept by the keychain:" << why;
        kept = saved;
        loop.quit();
    });
    // The answer may have come during the call itself; quit has then already run, and a loop
    // started now would wait out the whole timeout.
    if (!kept) {
        QTimer::singleShot(kKeychainWaitMs, &loop, &QEventLoop::quit);
        // User input is held back while the loop runs, so no click can start something else
        // halfway through an import; timers and other events are still delivered. No answer in
        // time counts as not kept.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return kept.value_or(false);
}

// One old shared folder, decoded. The defaults are what a record gets when its flags and groups
// say nothing else; groups is filled only when forAllGroups is false.
struct TSharedFolderRecord
{
    QString source;
    QString password;
    int access = 3;
    bool availableFromHttp = false;
    qint64 quota = 0;
    bool forAllGroups = true;
    QList<qint32> groups;
};

// The fields of a version-2 record, or why it is skipped.
std::optional<TSharedFolderRecord> decodeRecord(const QStringList &fields, QString *why)
{
    // The caller has made sure of at least five fields: source, password, flags, quota and groups,
    // in this order; further ones are ignored. The record "/data;#;66;;" gives no password, flags
    // 0x42 and so access 5 with HTTP on, a quota of 0 and all groups.
    TSharedFolderRecord record;
    record.source = fields.at(0);
    if (!QDir::isAbsolutePath(record.source) || record.source.size() > KImportV2::MaxPathLength
        || hasControl(record.source)) {
        *why = QStringLiteral("the source is not a folder of this system");
        return std::nullopt;
    }
    record.source = QDir::cleanPath(record.source);
    record.password = fields.at(1) == QLatin1String("#") ? QString() : fields.at(1);
    if (hasControl(record.password)) {
        *why = QStringLiteral("the password is not a text");
        return std::nullopt;
    }
    if (record.password.size() > KImportV2::MaxFolderPasswordLength) {
        *why = QStringLiteral("the password is longer than %1 characters").arg(KImportV2::MaxFolderPasswordLength);
        return std::nullopt;
    }
    bool ok = false;
    const uint flags = fields.at(2).trimmed().toUInt(&ok);
    if (!ok) {
        *why = QStringLiteral("the flags are not a number");
        return std::nullopt;
    }
    // The bit tested first wins when both are set: 0x0A gives 7, 0x02 gives 5, and neither gives
    // 3.
    record.access = (flags & 0x08) ? 7 : (flags & 0x02) ? 5 : 3;
    record.availableFromHttp = flags & 0x40;
    // Without this bit the quota field is not looked at, so a text in it does not cost the folder.
    if (flags & 0x10) {
        record.quota = fields.at(3).trimmed().toLongLong(&ok);
        if (!ok || record.quota < 0) {
            *why = QStringLiteral("the quota is not a number");
            return std::nullopt;
        }
    }
    const QStringList groups = fields.at(4).split(u',', Qt::SkipEmptyParts);
    if (!groups.isEmpty()) {
        const int first = groups.first().trimmed().toInt(&ok);
        if (!ok) {
            *why = QStringLiteral("the groups are not numbers");
            return std::nullopt;
        }
        // The first number is a switch and not a group: "0,5,9" limits the folder to groups 5 and
        // 9, while "1,5" opens it to all and the 5 is not read. An empty field also means all, and
        // "0" alone leaves the folder with no group.
        record.forAllGroups = first != 0;
        if (!record.forAllGroups) {
            for (qsizetype i = 1; i < groups.size(); ++i) {
                const qint32 id = groups.at(i).trimmed().toInt(&ok);
                if (!ok) {
                    *why = QStringLiteral("the groups are not numbers");
                    return std::nullopt;
                }
                record.groups.append(id);
            }
        }
    }
    return record;
}

// Builds the XML text of one shared folder as children of a single root. A list of groups becomes
// one "group" element for each id, and text nodes let the document escape characters such as "&"
// in a name or password. An empty value still gets its element.
QByteArray definition(const QString &name, const TSharedFolderRecord &record)
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("sharedfolder"));
    doc.appendChild(root);
    const auto add = [&doc, &root](const QString &tag, const QString &text) {
        QDomElement element = doc.createElement(tag);
        if (!text.isEmpty())
            element.appendChild(doc.createTextNode(text));
        root.appendChild(element);
    };
    add(QStringLiteral("name"), name);
    add(QStringLiteral("source"), record.source);
    add(QStringLiteral("access"), QString::number(record.access));
    add(QStringLiteral("availablefromhttp"), bit(record.availableFromHttp));
    add(QStringLiteral("quota"), QString::number(record.quota));
    add(QStringLiteral("creationdate"), KClock::now().toString(Qt::ISODate));
    add(QStringLiteral("password"), record.password);
    add(QStringLiteral("forallgroups"), bit(record.forAllGroups));
    for (qint32 id : record.groups)
        add(QStringLiteral("group"), QString::number(id));
    return doc.toByteArray(2);
}

// Whether a definition of that name is there, ignoring case as folder names do.
bool definitionExists(const QDir &folder, const QString &fileName)
{
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The data holds the folder's password in plain text, so only the owner may read the file.
// QSaveFile writes to a temporary file and renames it on commit: a failed write leaves no
// half-made definition behind.
bool writePrivateFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the data is written, so the content is not open to others in the meantime, and
    // once more on the final name after the commit.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size() || !file.commit())
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
} // namespace

KImportV2::KImportV2()
{
    const KMainServices *app = KMainServices::instance();
    open(app ? app->dataLocation() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

KImportV2::KImportV2(const QString &logFolder)
{
    open(logFolder);
}

void KImportV2::open(const QString &logFolder)
{
    // With no folder, or when the file cannot be opened, mLog stays closed; log and the destructor
    // then do nothing, and the import runs without a log.
    if (logFolder.isEmpty())
        return;
    mLog.setFileName(logFolder + QDir::separator() + QStringLiteral("importv2.log"));
    if (!mLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcCore) << "the import log cannot be opened:" << mLog.errorString();
        return;
    }
    mLog.write("Import created: " + KClock::now().toString(Qt::TextDate).toUtf8() + "\n\n");
}

KImportV2::~KImportV2()
{
    if (!mLog.isOpen())
        return;
    mLog.write("\nImport deleted\n\n");
    mLog.close();
}

void KImportV2::log(const QString &line)
{
    if (mLog.isOpen())
        mLog.write(line.toUtf8() + '\n');
}

// Decodes a text that starts with the marker; one without it is returned as it is. Each pair of
// hex digits is a byte with its bits inverted: "9E" is 158, inverted 97, the letter "a". Each byte
// becomes one character up to 0xFF, so control characters can come out, and callers that need one
// line must test for them.
QString KImportV2::unscramble(const QString &value)
{
    if (!value.startsWith(kMarker))
        return value;
    const auto digit = [](QChar c) {
        const char16_t lower = c.toLower().unicode();
        return lower >= u'a' && lower <= u'f' ? int(lower) - 87 : int(lower) - 48;
    };
    QString text;
    // A last digit without its pair is dropped.
    for (qsizetype i = kMarker.size(); i + 1 < value.size(); i += 2) {
        const int byte = (digit(value.at(i)) * 16 + digit(value.at(i + 1))) & 0xFF;
        text += QChar(char16_t(~byte & 0xFF));
    }
    return text;
}

bool KImportV2::hasSystemStore()
{
    const QSettings old(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(), storeApplication());
    return !old.allKeys().isEmpty();
}

void KImportV2::importSystem()
{
    QSettings store;
    importSystem(store);
}

void KImportV2::importSystem(QSettings &store)
{
    log(QStringLiteral("System parameters:"));
    if (store.value(QStringLiteral("SystemImported")).toBool()) {
        log(QStringLiteral("System parameters already imported"));
        return;
    }
    // A value refused below is not tried again on a later call, because the flag already stands.
    store.setValue(QStringLiteral("SystemImported"), true);
    const QSettings store2(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(), storeApplication());
    const QSettings *old = &store2;

    const QString branding = unscramble(readText(old, QStringLiteral("Kernel/Distribution")));
    if (!store.contains(QStringLiteral("Branding")) && !branding.isEmpty()) {
        // A longer one, or one with a line break, would spoil every request's header.
        if (branding.size() > MaxBrandingLength || hasControl(branding)) {
            log(QStringLiteral("  Branding(%1) not imported: more than %2 characters, or not one line")
                    .arg(shown(branding))
                    .arg(MaxBrandingLength));
        } else {
            store.setValue(QStringLiteral("Branding"), branding);
            log(QStringLiteral("  Branding(%1) imported").arg(shown(branding)));
        }
    }

    // An absent entry counts as true and is imported; an unreadable one leaves the new setting
    // unset.
    const std::optional<bool> boot = readBool(old, QStringLiteral("kernel/StartupEnabled"), true);
    if (!store.contains(QStringLiteral("ConnectAtBoot")) && boot) {
        store.setValue(QStringLiteral("ConnectAtBoot"), *boot);
        log(QStringLiteral("  Boot connect(%1) imported").arg(bit(*boot)));
    }

    const QString user = unscramble(readText(old, QStringLiteral("SessionUsername")));
    const QString password = unscramble(readText(old, QStringLiteral("SessionPassword")));
    const bool storePassword = readBool(old, QStringLiteral("SessionStorePassword"), false).value_or(false);
    const QString userKey = QStringLiteral("WOpenNetwork/users/") + user;
    bool userImported = false;
    // A name with a separator would land in another group of the settings.
    if (!user.isEmpty()
        && (user.contains(u'/') || user.contains(u'\\') || hasControl(user) || user.size() > MaxUserNameLength)) {
        log(QStringLiteral("  Username(%1) not imported").arg(shown(user)));
    } else if (!user.isEmpty() && !store.contains(userKey)) {
        // A password the sign-in dialog cannot hold is left behind; the name still comes.
        const bool passwordFits = password.size() <= MaxPasswordLength;
        if (!passwordFits)
            log(QStringLiteral("  Password not imported: longer than %1 characters").arg(MaxPasswordLength));
        // The password goes to the keychain; the settings only say whether it is there.
        const bool kept = storePassword && passwordFits && !password.isEmpty() && keepInKeychain(user, password);
        // The keychain is asked only for a password that the old program had stored, that fits and
        // that is not empty; "yes;" is written once it has confirmed.
        store.setValue(userKey, kept ? QStringLiteral("yes;") : QStringLiteral("no;"));
        // The logged flag is the old setting; whether the keychain kept the password is in the
        // value above.
        log(QStringLiteral("  Username(%1), password(***) and store password(%2) imported")
                .arg(shown(user), bit(storePassword)));
        userImported = true;
    }
    // A user refused above, or already known, does not become the default, and a default that is
    // set stays.
    if (userImported && !store.contains(QStringLiteral("WOpenNetwork/defaultUser"))) {
        store.setValue(QStringLiteral("WOpenNetwork/defaultUser"), user);
        log(QStringLiteral("  Default user(%1) imported").arg(shown(user)));
    }

    const std::optional<int> port = readInt(old, QStringLiteral("SessionPort"), kDefaultPort);
    // Port 0 and numbers above 65535 are left out; an absent entry imports 3728.
    if (!store.contains(QStringLiteral("Network/Port")) && port && *port >= 1 && *port <= 0xFFFF) {
        store.setValue(QStringLiteral("Network/Port"), *port);
        log(QStringLiteral("  Port(%1) imported").arg(quint16(*port)));
    }

    log(QStringLiteral("System parameters imported"));
    log(QString());
}

void KImportV2::importTraffic(QSettings &userSettings, const QString &userName)
{
    log(QStringLiteral("Traffic parameters:"));
    if (userSettings.value(QStringLiteral("TrafficImported")).toBool()) {
        log(QStringLiteral("Traffic parameters already imported"));
        return;
    }
    userSettings.setValue(QStringLiteral("TrafficImported"), true);
    const std::unique_ptr<QSettings> old = userStore(userName);
    const QSettings *from = old.get();

    // Keys are relative to "Traffic" from here to endGroup. A return in between would hand the
    // caller its settings with the group still open.
    userSettings.beginGroup(QStringLiteral("Traffic"));
    const QString path = unscramble(readText(from, QStringLiteral("TrafficDownloadDirectory")));
    if (!path.isEmpty() && !userSettings.contains(QStringLiteral("TrafficDownloadPath"))) {
        if (QDir::isAbsolutePath(path) && path.size() <= KImportV2::MaxPathLength && !hasControl(path)) {
            const QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
            userSettings.setValue(QStringLiteral("TrafficDownloadPath"), native);
            log(QStringLiteral("  Download directory(%1) imported").arg(shown(native)));
        } else {
            log(QStringLiteral("  Download directory(%1) not imported: not a folder of this system").arg(shown(path)));
        }
    }
    // An old key, the new key it goes to, and the log line with %1 for the number. The old
    // "PerComputer" limits become "PerUser" ones.
    struct TLimit
    {
        const char *from;
        const char *to;
        const char *line;
    };
    // The row of nulls holds the place of the sound setting, which is a boolean and cannot go
    // through readInt.
    static const TLimit limits[] = {
        {"TrafficMaxDownloads", "TrafficMaxDownloads", "  Max downloads(%1) imported"},
        {"TrafficMaxDownloadsPerComputer", "TrafficMaxDownloadsPerUser", "  Max downloads per user(%1) imported"},
        {nullptr, nullptr, nullptr},
        {"TrafficMaxUploads", "TrafficMaxUploads", "  Max uploads(%1) imported"},
        {"TrafficMaxUploadsPerComputer", "TrafficMaxUploadsPerUser", "  Max uploads per user(%1) imported"},
    };
    for (const TLimit &limit : limits) {
        if (!limit.from) {
            // The sound stands between the limits in the table's order.
            const std::optional<bool> sound = readBool(from, QStringLiteral("TrafficDownloadSound"), true);
            if (sound && !userSettings.contains(QStringLiteral("TrafficDownloadSound"))) {
                userSettings.setValue(QStringLiteral("TrafficDownloadSound"), *sound);
                log(QStringLiteral("  Download sound(%1) imported").arg(bit(*sound)));
            }
            continue;
        }
        const std::optional<int> value = readInt(from, QLatin1String(limit.from), -1);
        // -1 stands for nothing to import, whether the key is absent or holds -1.
        if (value && *value != -1 && !userSettings.contains(QLatin1String(limit.to))) {
            userSettings.setValue(QLatin1String(limit.to), *value);
            log(QString::fromLatin1(limit.line).arg(*value));
        }
    }
    const std::optional<int> speed = readInt(from, QStringLiteral("TrafficMaxSpeedUploads"), -1);
    if (speed && *speed != -1 && !userSettings.contains(QStringLiteral("TrafficUploadSpeedLimit"))) {
        userSettings.setValue(QStringLiteral("TrafficUploadSpeedLimit"), *speed);
        // One old number becomes two settings: 50 stores a limit of 50 and switches it on, 0
        // stores 0 and switches it off.
        userSettings.setValue(QStringLiteral("TrafficLimitUploadSpeed"), *speed > 0);
        log(QStringLiteral("  Max upload speed(%1) imported").arg(*speed));
    }
    const std::optional<int> idle = readInt(from, QStringLiteral("TrafficMaxSpeedWhenAfk"), 0);
    if (idle && !userSettings.contains(QStringLiteral("TrafficLimitUploadSpeedWhileIdle"))) {
        // The old number is reduced to on or off. An absent entry counts as 0, so off is written
        // for a user with nothing stored.
        userSettings.setValue(QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), *idle != 0);
        log(QStringLiteral("  Limit upload speed while idle(%1) imported").arg(bit(*idle != 0)));
    }
    userSettings.endGroup();

    log(QStringLiteral("Traffic parameters imported"));
    log(QString());
}

void KImportV2::importChat(QSettings &userSettings, const QString &userName)
{
    log(QStringLiteral("Chat parameters:"));
    if (userSettings.value(QStringLiteral("ChatImported")).toBool()) {
        log(QStringLiteral("Chat parameters already imported"));
        return;
    }
    userSettings.setValue(QStringLiteral("ChatImported"), true);
    const std::unique_ptr<QSettings> old = userStore(userName);
    const QSettings *from = old.get();

    // Pairs an old alert key with its new one. The new names hold a group, so "Public/SoundAlert"
    // ends up as "Chat/Public/SoundAlert".
    struct TAlert
    {
        const char *from;
        const char *to;
        const char *line;
    };
    static const TAlert alerts[] = {
        {"SoundChatPublic", "Public/SoundAlert", "  Public sound alert(%1) imported"},
        {"NotifyChatPublic", "Public/VisualAlert", "  Public visual alert(%1) imported"},
        {"SoundChatPrivate", "Private/SoundAlert", "  Private sound alert(%1) imported"},
        {"NotifyChatPrivate", "Private/VisualAlert", "  Private visual alert(%1) imported"},
    };
    userSettings.beginGroup(QStringLiteral("Chat"));
    for (const TAlert &alert : alerts) {
        // An absent alert is imported as on, also for a user without an old store.
        const std::optional<bool> on = readBool(from, QLatin1String(alert.from), true);
        if (on && !userSettings.contains(QLatin1String(alert.to))) {
            userSettings.setValue(QLatin1String(alert.to), *on);
            log(QString::fromLatin1(alert.line).arg(bit(*on)));
        }
    }
    userSettings.endGroup();

    log(QStringLiteral("Chat parameters imported"));
    log(QString());
}

// Goes through the user's old records and writes a definition file for each one that can be used.
// A record refused for its content does not hold back the flag, as it would be refused again; a
// failed write does, so a later call tries once more. Files already written are then found by name
// and left alone. nameError returns an empty text for a usable name, and without such a check
// every name is refused.
void KImportV2::importShares(QSettings &userSettings, const QString &userName, const QString &definitionsPath,
                             const TNameCheck &nameError)
{
    log(QStringLiteral("Share parameters:"));
    if (userSettings.value(QStringLiteral("ShareImported")).toBool()) {
        log(QStringLiteral("Share parameters already imported"));
        return;
    }
    const std::unique_ptr<QSettings> old = userStore(userName);
    QStringList names;
    // childKeys lists the direct entries of the group. Without an old store or a "Sharings" group
    // the list stays empty, and the flag is set at once.
    if (old && enterGroup(*old, QStringLiteral("Sharings")))
        names = old->childKeys();

    // The flag is set only when nothing is left that a later sign-in could still bring over.
    bool complete = true;
    QDir folder(definitionsPath);
    bool folderReady = false;
    for (const QString &name : std::as_const(names)) {
        const QString raw = readText(old.get(), name);
        if (raw.size() > kMaxRecordLength) {
            log(QStringLiteral("  Shared folder(%1) skipped: the record is too long").arg(shown(name)));
            continue;
        }
        // Empty parts are kept because a field is known by its place: "/data;#;8;;" has five
        // fields, the last two empty.
        const QStringList fields = unscramble(raw).split(u';', Qt::KeepEmptyParts);
        if (fields.size() < 5) {
            log(QStringLiteral("  Shared folder(%1) skipped: the record has fewer than five fields").arg(shown(name)));
            continue;
        }
        // The name makes the file name: one that could leave the folder writes nothing.
        const QString refused = nameError ? nameError(name) : QStringLiteral("no rule");
        if (!refused.isEmpty()) {
            log(QStringLiteral("  Shared folder(%1) skipped: the name cannot be used").arg(shown(name)));
            continue;
        }
        QString why;
        const std::optional<TSharedFolderRecord> record = decodeRecord(fields, &why);
        if (!record) {
            log(QStringLiteral("  Shared folder(%1) skipped: %2").arg(shown(name), why));
            continue;
        }
        if (!folderReady) {
            // Made at the first usable record, so a user without one gets no folder; after a
            // failure the next record tries again.
            folderReady =
                !definitionsPath.isEmpty() && QDir().mkpath(definitionsPath) && QFileInfo(definitionsPath).isDir();
            if (folderReady)
                QFile::setPermissions(definitionsPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString fileName = name + QStringLiteral(".xml");
        // An existing definition wins without a log line and does not hold back the flag.
        if (folderReady && definitionExists(folder, fileName))
            continue;
        if (!folderReady || !writePrivateFile(folder.filePath(fileName), definition(name, *record))) {
            log(QStringLiteral("  Shared folder(%1) not imported: its definition cannot be written").arg(shown(name)));
            complete = false;
            continue;
        }
        log(QStringLiteral("  Shared folder(%1) imported").arg(shown(name)));
    }
    if (complete) {
        userSettings.setValue(QStringLiteral("ShareImported"), true);
        log(QStringLiteral("Share parameters imported"));
    } else {
        log(QStringLiteral("Share parameters not all imported: tried again at the next sign-in"));
    }
    log(QString());
}
