/*
 * Finds the application for a MIME type by reading association files and desktop entries afresh,
 * with nothing cached between calls. defaultApplication() gathers ids from associationFiles(), and
 * application() turns an id into an entry file whose keys appOf() checks and converts. When the
 * listed ids yield nothing, allEntries() is searched for entries naming the type. readKeyFile()
 * leaves values raw, and unescaping is left to the code that uses them, since lists and command
 * lines are split by rules of their own. The command found still holds its field codes until
 * expandCommand() replaces them.
 */
#include "platform/kmimeapps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStandardPaths>

namespace {

// An unset variable and an empty one both give the fallback. Order is kept, since callers treat
// earlier folders as stronger.
QStringList pathList(const char *variable, const QString &fallback)
{
    QStringList result;
    const QString value = qEnvironmentVariable(variable);
    for (const QString &part : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are to be ignored.
        if (QDir::isAbsolutePath(part))
            result << QDir::cleanPath(part);
    }
    return result;
}

QString homePath(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset, empty or relative value fails the test for an absolute path, so all three lead to
    // the folder below the home directory.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + fallback;
}

QStringList currentDesktops()
{
    QStringList result;
    // Lower case because the names become file name prefixes: "A:B" leads to "a-mimeapps.list" and
    // then "b-mimeapps.list".
    for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        result << name.toLower();
    return result;
}

// The general escapes of a desktop file value: \s \n \t \r \\.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // Not ours to read: left for the next rule (Exec's quoting) to see.
        default:
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

// group -> key -> raw value, of the groups asked for; nothing of a file too large.
using TGroups = QHash<QString, QHash<QString, QString>>;

TGroups readKeyFile(const QString &path, const QSet<QString> &wanted)
{
    TGroups groups;
    QFile file(path);
    if (file.size() > KMimeApps::MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return groups;
    // The read has its own bound because a file can grow after the size check, and some special
    // files report a size of zero.
    const QByteArray bytes = file.read(KMimeApps::MaxFileBytes);
    QString group;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        // Trimming also takes the carriage return off lines that end in CR LF.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        // Lines before the first heading have an empty group name, which no caller asks for.
        if (!wanted.contains(group))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        // A translated key such as "Name[de]" is stored under that full text, so looking up "Name"
        // gives the untranslated value.
        const QString key = line.left(equals).trimmed();
        // The first of a key counts, as in every reader of these files.
        if (!groups[group].contains(key))
            groups[group].insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// A list value: items split at ";", each unescaped.
QStringList listValue(const QString &value)
{
    QStringList items;
    // A closing semicolon adds no item: "a.desktop;b.desktop;" gives two.
    for (const QString &item : value.split(u';', Qt::SkipEmptyParts)) {
        const QString clean = unescape(item).trimmed();
        if (!clean.isEmpty())
            items << clean;
    }
    return items;
}

QString findExecutable(const QString &program)
{
    if (program.isEmpty())
        return QString();
    // A name with a slash is a path and must be absolute, otherwise the result would depend on the
    // current directory. A bare name is searched for on the PATH.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Where the entry of a desktop id lies: "kde-foo.desktop" may be "kde/foo.desktop".
QString entryPath(const QString &desktopId)
{
    // Ids come from text files and are joined to folder names below. Refusing slashes and a
    // leading dot keeps an id like "../x.desktop" from climbing out of the folder.
    if (!desktopId.endsWith(QLatin1String(".desktop")) || desktopId.contains(u'/') || desktopId.startsWith(u'.'))
        return QString();
    for (const QString &folder : KMimeApps::applicationFolders()) {
        const QString plain = folder + u'/' + desktopId;
        if (QFileInfo::exists(plain))
            return plain;
        // Each dash may stand for a subfolder.
        QString candidate = desktopId;
        // One dash is replaced per try, from the left: "kde-foo-bar.desktop" is looked for as
        // "kde/foo-bar.desktop", then as "kde-foo/bar.desktop". All of this happens in one folder
        // before the next is tried, so a nested entry in an earlier folder beats a plain one in a
        // later folder.
        for (qsizetype dash = candidate.indexOf(u'-'); dash > 0; dash = candidate.indexOf(u'-', dash + 1)) {
            QString nested = candidate;
            nested[dash] = u'/';
            if (QFileInfo::exists(folder + u'/' + nested))
                return folder + u'/' + nested;
        }
    }
    return QString();
}

struct TEntry
{
    QString path;
    // Raw values of the "Desktop Entry" group, still escaped.
    QHash<QString, QString> keys;
};

// Gives one of three results: an empty TApp for an entry that must not be used, one with name and
// command but no program when the executable is not found, or a valid one. defaultApplication()
// tells the first two apart by the command.
KMimeApps::TApp appOf(const QString &desktopId, const QHash<QString, QString> &keys)
{
    KMimeApps::TApp app;
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true")
        || keys.value(QStringLiteral("Terminal")) == QLatin1String("true"))
        return app;
    const QString tryExec = unescape(keys.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && findExecutable(tryExec).isEmpty())
        return app;
    app.id = desktopId;
    app.name = unescape(keys.value(QStringLiteral("Name")));
    // Two layers of escapes are undone, in this order. The raw text "\\$5" with its quotes first
    // becomes "\$5", still quoted, and splitExec() then makes the word $5 of it. Splitting first
    // would read the doubled backslash as the quoting rule's own escape.
    app.command = KMimeApps::splitExec(unescape(keys.value(QStringLiteral("Exec"))));
    app.program = findExecutable(app.command.value(0));
    if (app.name.isEmpty())
        app.name = QFileInfo(app.command.value(0)).fileName();
    return app;
}

const QString kDesktopEntry = QStringLiteral("Desktop Entry");

// Every desktop entry, by id, the first folder's winning; each read once.
QMap<QString, TEntry> allEntries()
{
    // The map sorts by id, so the search in defaultApplication() does not depend on the order in
    // which the file system lists files.
    QMap<QString, TEntry> entries;
    int read = 0;
    for (const QString &folder : KMimeApps::applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && read < KMimeApps::MaxDesktopEntries) {
            const QString path = it.next();
            const QString relative = QDir(folder).relativeFilePath(path);
            // With a depth of 4, "a/b/c/d/e.desktop" is still read and one folder deeper is not.
            if (relative.count(u'/') > KMimeApps::MaxFolderDepth)
                continue;
            QString id = relative;
            id.replace(u'/', u'-');
            // Entries are stored even when hidden, so a user's copy with Hidden=true keeps the
            // system's entry of the same id out.
            if (entries.contains(id))
                continue;
            // Counts across all folders, so the limit holds for the whole search and not for each
            // folder.
            ++read;
            entries.insert(id, {path, readKeyFile(path, {kDesktopEntry}).value(kDesktopEntry)});
        }
    }
    return entries;
}

} // namespace

QStringList KMimeApps::applicationFolders()
{
    QStringList folders{homePath("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &dir : pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << dir + QStringLiteral("/applications");
    // Removing duplicates keeps the first occurrence, so a folder named twice stays at its
    // stronger place.
    folders.removeDuplicates();
    return folders;
}

QStringList KMimeApps::associationFiles()
{
    QStringList folders{homePath("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    folders << pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // Applications folders come last, so lists in the configuration folders are read before those
    // lying next to the entries.
    folders << applicationFolders();
    const QStringList desktops = currentDesktops();
    QStringList files;
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &desktop : desktops)
            files << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    files.removeDuplicates();
    return files;
}

QStringList KMimeApps::splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    // Tells an empty quoted word from a mere gap: a "" b gives three words, while extra blanks
    // between a and b give none.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                // The closing quote does not end the word, so a"b c"d becomes the single word ab
                // cd.
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to store it; a quote left open also ends here, with its
    // text kept.
    if (inWord)
        words << word;
    return words;
}

QStringList KMimeApps::expandCommand(const TApp &app, const QStringList &addresses)
{
    QStringList result;
    bool used = false;
    for (qsizetype w = 0; w < app.command.size(); ++w) {
        const QString &word = app.command.at(w);
        // A word that is just %U or %F becomes one argument per address, or none for an empty
        // list. Inside a longer word the same codes take the first address alone, as %u and %f do.
        if (w > 0 && (word == QLatin1String("%U") || word == QLatin1String("%F"))) {
            result << addresses;
            used = true;
            continue;
        }
        if (w > 0 && word == QLatin1String("%i"))
            continue;
        QString out;
        // Stays true while the word has given nothing but dropped codes. A lone %k then leaves no
        // empty argument behind, while %c keeps its place even when the name is empty.
        bool onlyCode = true;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) != u'%' || i + 1 == word.size()) {
                out += word.at(i);
                onlyCode = false;
                continue;
            }
            const QChar code = word.at(++i);
            if (code == u'%') {
                out += u'%';
                onlyCode = false;
            } else if (code == u'u' || code == u'f' || code == u'U' || code == u'F') {
                out += addresses.value(0);
                used = true;
                onlyCode = false;
            } else if (code == u'c') {
                out += app.name;
                onlyCode = false;
            }
            // Every other code (%i inside a word, %k, and the deprecated ones) goes.
        }
        // The first word is kept whatever it turned into, so the arguments never move up into the
        // program's place.
        if (w == 0 || !out.isEmpty() || !onlyCode)
            result << out;
    }
    // For addresses A and B, "play --new" becomes play --new A B, while "play %u" becomes play A.
    if (!used)
        result << addresses;
    return result;
}

KMimeApps::TApp KMimeApps::application(const QString &desktopId)
{
    // The first folder holding the id decides: if its entry is hidden or unusable, later folders
    // are not asked. allEntries() follows the same rule.
    const QString path = entryPath(desktopId);
    if (path.isEmpty())
        return TApp();
    return appOf(desktopId, readKeyFile(path, {kDesktopEntry}).value(kDesktopEntry));
}

// Tries the defaults of all files, then the added associations, and last the full search, which
// has to read every entry. *missing is written only if it comes in empty, so the first name stays;
// it may be set even when a later candidate is returned.
KMimeApps::TApp KMimeApps::defaultApplication(const QString &mimeType, QString *missing)
{
    if (mimeType.isEmpty())
        return TApp();
    const QSet<QString> groups{QStringLiteral("Default Applications"), QStringLiteral("Added Associations"),
                               QStringLiteral("Removed Associations")};
    QStringList defaults;
    QStringList added;
    QSet<QString> removed;
    for (const QString &file : associationFiles()) {
        if (!QFileInfo::exists(file))
            continue;
        const TGroups lists = readKeyFile(file, groups);
        defaults << listValue(lists.value(QStringLiteral("Default Applications")).value(mimeType));
        // A removal counts for its own file and every later one.
        for (const QString &id : listValue(lists.value(QStringLiteral("Removed Associations")).value(mimeType)))
            removed.insert(id);
        for (const QString &id : listValue(lists.value(QStringLiteral("Added Associations")).value(mimeType))) {
            if (!removed.contains(id))
                added << id;
        }
        // Checked after a whole file, so the lists can exceed the limit; the loops below stop at
        // it.
        if (defaults.size() + added.size() > MaxCandidates)
            break;
    }
    // Shared by both loops: 200 defaults leave room for 56 associations. Going past the limit
    // gives up altogether, without the full search.
    int looked = 0;
    for (const QString &id : std::as_const(defaults)) {
        if (++looked > MaxCandidates)
            return TApp();
        const TApp app = application(id);
        if (app.isValid())
            return app;
        // Named by the desktop, not there: said when nothing else plays it either.
        if (missing && missing->isEmpty() && !app.command.isEmpty())
            *missing = app.name;
    }
    for (const QString &id : std::as_const(added)) {
        if (++looked > MaxCandidates)
            return TApp();
        const TApp app = application(id);
        if (app.isValid())
            return app;
    }
    // Then the entries that say they open the type, in the order of their ids.
    const QMap<QString, TEntry> entries = allEntries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // By now this holds the removals of all the files read, so an entry's own MimeType= cannot
        // bring back what a list took away.
        if (removed.contains(it.key()))
            continue;
        if (!listValue(it->keys.value(QStringLiteral("MimeType"))).contains(mimeType))
            continue;
        const TApp app = appOf(it.key(), it->keys);
        if (app.isValid())
            return app;
    }
    return TApp();
}
