#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Chooses the external player for a stream of the media server and starts it. The
// address is handed as the program's one argument, never through a shell; tests record
// the starts instead.
class KPlayerLauncher
{
public:
    // Starts program detached with these arguments; true when it started.
    using TLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // For audio and video: the chosen program, else the first of vlc, mpv and totem on
    // the PATH, else xdg-open; empty when none is there.
    static QString mediaPlayer(const QString &chosen);
    // For AVI, DivX and MKV video: the chosen program, else vlc; empty when none is there.
    static QString videoPlayer(const QString &chosen);
    // A program given by name (looked up on the PATH) or by path (an executable file);
    // empty when it is not there.
    static QString findProgram(const QString &program);
    // Starts program with url as its only argument.
    static bool launch(const QString &program, const QString &url);
    // Null puts back the real start (QProcess::startDetached).
    static void setLauncher(const TLauncher &launcher);
};
