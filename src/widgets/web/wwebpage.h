#pragma once
#include <QPointer>
#include <QWebEnginePage>

class QWebEngineView;

// A web page that follows no link itself: a clicked link, a submitted form or a new
// window is refused and handed out as linkClicked, for the caller to open outside
// (KLinkOpener). Loads asked for by the program (load, reload, back, forward) go on.
class WWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit WWebPage(QObject *parent);

    void setScrollBarsShown(bool shown);
    // Loads a page of the program's own choosing. Under test, an address that is not a
    // loopback IP literal is never looked up: the load fails at once.
    void loadPage(const QUrl &url);

    // A view without context menu over a new WWebPage.
    static QWebEngineView *createView(QWidget *parent, bool scrollBars = true);
    static WWebPage *pageOf(QWebEngineView *view);

signals:
    void linkClicked(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    // Set on the stand-in page of a new window: its first request goes to this page.
    QPointer<WWebPage> mOpener;
};
