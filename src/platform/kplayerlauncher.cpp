/*
 * Finds a player for a stream and starts it detached. mediaPlayer() tries its sources in turn and
 * fills a TPlayer, resolving names and paths with findProgram(); launch() then hands the program
 * and its arguments to the function set by setLauncher(), or to QProcess when none is set. That
 * function is shared by the whole process, so it stays in force for later launches until it is
 * replaced.
 */
#include "platform/kplayerlauncher.h"

#include "platform/kmimeapps.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Returned by reference, so that setLauncher() can assign to the one static value that launch()
// reads.
KPlayerLauncher::TLauncher &launcher()
{
    static KPlayerLauncher::TLauncher value;
    return value;
}

KPlayerLauncher::TPlayer plainPlayer(const QString &program, const QString &url)
{
    KPlayerLauncher::TPlayer player;
    player.program = program;
    // MPlayer takes a playlist file only when told it is one.
    if (QFileInfo(program).fileName() == QLatin1String("mplayer"))
        player.arguments = QStringList{QStringLiteral("-playlist"), url};
    else
        player.arguments = QStringList{url};
    player.name = QFileInfo(program).fileName();
    return player;
}

} // namespace

QString KPlayerLauncher::findProgram(const QString &program)
{
    const QString name = program.trimmed();
    if (name.isEmpty())
        return QString();
    // A slash makes it a path, checked on disk and returned absolute; a bare "vlc" is searched on
    // the PATH instead.
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

QStringList KPlayerLauncher::knownPlayers()
{
    return {QStringLiteral("mpv"),      QStringLiteral("vlc"),    QStringLiteral("totem"),  QStringLiteral("celluloid"),
            QStringLiteral("smplayer"), QStringLiteral("parole"), QStringLiteral("mplayer")};
}

KPlayerLauncher::TPlayer KPlayerLauncher::mediaPlayer(const QString &chosen, const QString &mimeType,
                                                      const QString &url)
{
    const QString mine = findProgram(chosen);
    if (!mine.isEmpty())
        return plainPlayer(mine, url);
    QString missing;
    const KMimeApps::TApp app = KMimeApps::defaultApplication(mimeType, &missing);
    if (app.isValid()) {
        TPlayer player;
        player.program = app.program;
        // The first element of the expanded command is dropped, because the program travels
        // separately in player.program.
        player.arguments = KMimeApps::expandCommand(app, {url}).mid(1);
        player.name = app.name;
        return player;
    }
    for (const QString &name : knownPlayers()) {
        const QString found = findProgram(name);
        if (!found.isEmpty())
            return plainPlayer(found, url);
    }
    // Reached only when the known players failed too: program stays empty, so isValid() is false
    // and launch() refuses it.
    TPlayer none;
    none.missingDefault = missing;
    return none;
}

QString KPlayerLauncher::videoPlayer(const QString &chosen)
{
    const QString mine = findProgram(chosen);
    return mine.isEmpty() ? findProgram(QStringLiteral("vlc")) : mine;
}

bool KPlayerLauncher::launch(const QString &program, const QString &url)
{
    return launch(plainPlayer(program, url));
}

bool KPlayerLauncher::launch(const TPlayer &player)
{
    if (player.program.isEmpty())
        return false;
    if (launcher())
        return launcher()(player.program, player.arguments);
    return QProcess::startDetached(player.program, player.arguments);
}

void KPlayerLauncher::setLauncher(const TLauncher &value)
{
    launcher() = value;
}
