#pragma once
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAction;

// A web view that follows no link itself: a clicked link, a submitted form or a new
// window is refused and handed out as linkClicked, for the caller to open outside
// (KLinkOpener). The web engine is a large library: it is loaded with the first view
// made, not with the program, so the sign-in never waits for it.
class WWebView : public QWidget
{
    Q_OBJECT
public:
    using Maker = WWebView *(*)(QWidget *parent, bool scrollBars);

    // A view without context menu; with the engine missing or refusing to start, one that
    // shows why in plain text and fails every load.
    static WWebView *create(QWidget *parent, bool scrollBars = true);
    // Called by the engine's library when it is loaded.
    static void setMaker(Maker maker);
    // Why web pages cannot be shown here, in the user's words; empty when they can. The
    // engine refuses to run as root with its sandbox on, and ends the whole program on its
    // first view: such a view is never made, the page says why instead.
    // TESSALOOM_TEST_AS_ROOT=1 makes a normal user's run take the root's road (tests).
    static QString engineRefusal();

    // Loads a page of the program's own choosing. Under test, an address that is not a
    // loopback IP literal is never looked up: the load fails at once.
    virtual void loadPage(const QUrl &url) = 0;
    virtual void setHtml(const QString &html) = 0;
    // A document of the program's own making, whose file style sheets load from under
    // baseUrl. One larger than the engine takes in memory is shown from a temporary file
    // of the user's own, whole.
    virtual void setDocument(const QString &html, const QUrl &baseUrl) = 0;
    // Bytes fetched from baseUrl, shown as if loaded from there; above what the engine
    // takes in memory, the address is loaded instead.
    virtual void setContent(const QByteArray &bytes, const QString &mimeType, const QUrl &baseUrl) = 0;
    // The engine shows no document of 2 MB or more handed over in memory (it travels
    // encoded, a third larger).
    static constexpr qsizetype MaxInMemoryContent = 1536 * 1024;
    // What the document may load besides itself (pictures, style sheets, frames): each
    // address goes through the filter, and what it refuses is blocked. Null lets all load.
    virtual void setLoadFilter(const std::function<bool(const QUrl &)> &filter) = 0;
    virtual void setScriptsEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    virtual QAction *backAction() = 0;
    virtual QAction *forwardAction() = 0;
    // The script's result comes back later, in this thread.
    virtual void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result) = 0;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    // A load that ended in success or failure; a stopped one (a refused link stops the
    // load it started) says nothing here.
    void loadEnded(bool succeeded);
    void linkClicked(const QUrl &url);

protected:
    explicit WWebView(QWidget *parent);
};
