#pragma once
#include <QString>
#include <QStringList>

// The desktop's applications for a type of content, as the freedesktop.org associations
// give them (the way GIO reads them): the "mimeapps.list" files of the XDG configuration
// and data folders, each preceded by the one of the current desktop, then the desktop
// entries whose MimeType= names the type. Read from the files at each call: a choice the
// user just made counts.
class KMimeApps
{
public:
    // One desktop entry that can be started.
    struct TApp
    {
        QString id;          // desktop id, "org.videolan.VLC.desktop"
        QString name;        // its Name=
        QString program;     // the executable found on the PATH (or its absolute path)
        QStringList command; // the Exec= line split into words, field codes still in
        bool isValid() const { return !program.isEmpty(); }
    };

    // A file larger than this is no association list or desktop entry of ours to read.
    static constexpr qint64 MaxFileBytes = 1 << 20;
    // Entries looked at for one type, defaults and associations together.
    static constexpr int MaxCandidates = 256;
    // Desktop entries read in one search for the entries that name a type.
    static constexpr int MaxDesktopEntries = 8192;
    // Subfolders of an applications folder looked into ("kde/…" is one).
    static constexpr int MaxFolderDepth = 4;

    // The application the desktop opens the type with, or an invalid one. When the desktop
    // names one whose program is not installed, its name goes to *missing.
    static TApp defaultApplication(const QString &mimeType, QString *missing = nullptr);
    // The entry of that desktop id, or an invalid one (hidden, not an application, its
    // program not installed).
    static TApp application(const QString &desktopId);
    // The Exec= line's words for these addresses: %u %U %f %F take them (the address is
    // given as it is), %c the name, %% a percent sign; other codes go. Without a code
    // for them, the addresses come last.
    static QStringList expandCommand(const TApp &app, const QStringList &addresses);
    // An Exec= value split into words after the desktop entry's quoting rules.
    static QStringList splitExec(const QString &exec);
    // "mimeapps.list" files in the order they count, the first first.
    static QStringList associationFiles();
    // The folders of desktop entries ("…/applications"), the first first.
    static QStringList applicationFolders();
};
