#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Chooses the external player for a stream of the media server and starts it. The player
// is handed a playlist file that holds the stream's address (every user of this computer
// reads a command line), as an argument, never through a shell; tests record the starts
// instead.
class KPlayerLauncher
{
public:
    // Starts program detached with these arguments; true when it started.
    using TLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // A player chosen for one stream.
    struct TPlayer
    {
        QString program;       // the executable; empty when none was found
        QStringList arguments; // the address among them
        QString name;          // what the user knows it by (the desktop entry's name)
        // Set when none was found: the desktop's application for the type that is not
        // installed, empty when the desktop names none.
        QString missingDefault;
        bool isValid() const { return !program.isEmpty(); }
    };

    // For audio and video of this type: the chosen program, else the desktop's application
    // for the type, else the first of knownPlayers() on the PATH.
    static TPlayer mediaPlayer(const QString &chosen, const QString &mimeType, const QString &url);
    // Looked for on the PATH when the desktop names no application for a stream's type.
    static QStringList knownPlayers();
    // For AVI, DivX and MKV video: the chosen program, else vlc; empty when none is there.
    static QString videoPlayer(const QString &chosen);
    // A program given by name (looked up on the PATH) or by path (an executable file);
    // empty when it is not there.
    static QString findProgram(const QString &program);
    // Starts program with url (the playlist file) as its only argument, or as MPlayer's
    // playlist.
    static bool launch(const QString &program, const QString &url);
    static bool launch(const TPlayer &player);
    // Null puts back the real start (QProcess::startDetached).
    static void setLauncher(const TLauncher &launcher);
};
