#pragma once
#include <QFile>
#include <QString>

#include <functional>

class QSettings;

// Brings the settings of version 2 over, once: the program-wide parameters at every
// start, and per user the transfer parameters, the shared folders and the chat alerts at
// sign-in. Each import is guarded by a flag, fills only keys this version lacks and
// reports what it did in "importv2.log" of the application data folder, which only grows.
// One object per import: make it, run one import, delete it.
class KImportV2
{
public:
    // The log in the application data folder.
    KImportV2();
    // The log in the folder given; an empty folder logs nothing.
    explicit KImportV2(const QString &logFolder);
    virtual ~KImportV2();
    KImportV2(const KImportV2 &) = delete;
    KImportV2 &operator=(const KImportV2 &) = delete;

    void log(const QString &line);

    // Version 2 kept some texts as "0x410F1294" and the hexadecimal digits of the
    // bit-inverted bytes; any other text is plain and comes back unchanged.
    static QString unscramble(const QString &value);

    // The program-wide store (the application's own settings) from version 2's; into
    // store, the application's settings, when given.
    void importSystem();
    void importSystem(QSettings &store);
    // Whether version 2 left any program-wide settings to bring over.
    static bool hasSystemStore();
    // Into the signed-in user's settings (their group is the user's id); userName names
    // the version-2 group, found without regard to case.
    void importTraffic(QSettings &userSettings, const QString &userName);
    void importChat(QSettings &userSettings, const QString &userName);
    // Writes one definition file per version-2 shared folder into definitionsPath.
    // nameError is the folder-name rule of my shared folders: empty when a name may be used.
    using TNameCheck = std::function<QString(const QString &name)>;
    void importShares(QSettings &userSettings, const QString &userName, const QString &definitionsPath,
                      const TNameCheck &nameError);

    // What the settings the values land in take; a longer value is skipped and logged.
    // The branding rides on every command's User-Agent header.
    static constexpr qsizetype MaxBrandingLength = 64;
    // The sign-in dialog's fields.
    static constexpr qsizetype MaxUserNameLength = 16;
    static constexpr qsizetype MaxPasswordLength = 16;
    // A shared folder's password, as its editor takes it.
    static constexpr qsizetype MaxFolderPasswordLength = 16;
    // The download folder and a shared folder's source.
    static constexpr qsizetype MaxPathLength = 4096;

    // The version-2 store: its own file beside this version's.
    static QString storeOrganization() { return QStringLiteral("Orvendal"); }
    static QString storeApplication() { return QStringLiteral("Tessaloom"); }

private:
    void open(const QString &logFolder);

    QFile mLog;
};
