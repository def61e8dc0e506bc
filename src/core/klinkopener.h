#pragma once
#include <QObject>
#include <QUrl>

class QProcess;

// The one road from the program to another program: every address and every local file or
// folder the program hands out (the desktop's web browser, mail program, file manager) goes
// through here. The desktop's handler ("xdg-open", found on PATH) runs as a watched process:
// when it cannot start or ends in failure within a settling time, openFailed() tells what
// was not opened, and the windows show it to be copied. One that still runs then (a browser
// that stays open) has done its work.
class KLinkOpener : public QObject
{
    Q_OBJECT
public:
    // How long a started handler is watched for a failure (ms).
    static constexpr int SettleMs = 10000;

    // Tests shorten the watch; a negative value puts SettleMs back.
    static void setSettleTime(int ms);

    // The one opener, made on first use and owned by the application object.
    static KLinkOpener *instance();

    // What a link opens: a "website" link (any case) becomes the website page named by
    // its host; http, https and mailto stay as they are; anything else is refused and
    // gives an empty URL.
    static QUrl target(const QUrl &link);
    // What goes on the handler's command line for url: url itself, or, when it holds the
    // session id, the media server's plain local address for it; without the media server,
    // url without its "param_sid" (empty: not opened).
    static QUrl handedOut(const QUrl &url);
    // Hands handedOut(target(link)) to the desktop's handler; false when the link was refused
    // (nothing started). A handler that fails later is told by openFailed().
    static bool open(const QUrl &link);
    // Hands a local file or folder of the program's own (downloads, a shared file) to the
    // desktop's handler; false for an empty path.
    static bool openLocal(const QString &path);

signals:
    // Every address handed to the handler, as it is handed.
    void opening(const QUrl &url);
    // The handler could not start or ended in failure: shown is the address, or the local
    // path with native separators, as the user would type it elsewhere.
    void openFailed(const QString &shown, bool isLocal);

private:
    explicit KLinkOpener(QObject *parent);
    void start(const QUrl &url, const QString &shown, bool isLocal);
};
