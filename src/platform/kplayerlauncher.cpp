#include "platform/kplayerlauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

KPlayerLauncher::TLauncher &launcher()
{
    static KPlayerLauncher::TLauncher value;
    return value;
}

QString firstFound(const QString &chosen, const QStringList &defaults)
{
    const QString mine = KPlayerLauncher::findProgram(chosen);
    if (!mine.isEmpty())
        return mine;
    for (const QString &name : defaults) {
        const QString found = KPlayerLauncher::findProgram(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

} // namespace

QString KPlayerLauncher::findProgram(const QString &program)
{
    const QString name = program.trimmed();
    if (name.isEmpty())
        return QString();
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

QString KPlayerLauncher::mediaPlayer(const QString &chosen)
{
    return firstFound(
        chosen, {QStringLiteral("vlc"), QStringLiteral("mpv"), QStringLiteral("totem"), QStringLiteral("xdg-open")});
}

QString KPlayerLauncher::videoPlayer(const QString &chosen)
{
    return firstFound(chosen, {QStringLiteral("vlc")});
}

bool KPlayerLauncher::launch(const QString &program, const QString &url)
{
    if (program.isEmpty())
        return false;
    const QStringList arguments{url};
    if (launcher())
        return launcher()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void KPlayerLauncher::setLauncher(const TLauncher &value)
{
    launcher() = value;
}
