#pragma once
#include "widgets/wwebview.h"

#include <memory>

class QTemporaryFile;
class QTimer;
class QWebEngineUrlRequestInterceptor;
class QWebEngineView;
class WWebPage;

// The web view over the web engine: a QWebEngineView over a WWebPage, filling this
// widget. Lives in its own library, loaded with the first view. A view hidden for
// ReleaseDelayMs gives its page's renderer back to the engine; shown again, it shows the
// same page, loaded anew, with its history.
class WEngineWebView : public WWebView
{
    Q_OBJECT
public:
    WEngineWebView(QWidget *parent, bool scrollBars);
    ~WEngineWebView() override;

    QWebEngineView *view() const { return mView; }
    WWebPage *page() const { return mPage; }
    // The engine's view inside a view made by WWebView::create (null for another kind).
    static QWebEngineView *engineOf(WWebView *view);

    void loadPage(const QUrl &url) override;
    void setHtml(const QString &html) override;
    void setDocument(const QString &html, const QUrl &baseUrl) override;
    void setContent(const QByteArray &bytes, const QString &mimeType, const QUrl &baseUrl) override;
    void setLoadFilter(const std::function<bool(const QUrl &)> &filter) override;
    void setScriptsEnabled(bool enabled) override;
    // Documents above this many bytes go through a temporary file.
    static constexpr qsizetype MaxInMemoryDocument = MaxInMemoryContent;
    void stop() override;
    QAction *backAction() override;
    QAction *forwardAction() override;
    void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result) override;

    static constexpr int ReleaseDelayMs = 60 * 1000;
    // Tests shorten the delay; a negative one gives ReleaseDelayMs back.
    static void setReleaseDelay(int ms);
    // True while the page is given back, hidden.
    bool released() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void keepReleasing();
    void release();
    void stepDown();

    QWebEngineView *mView;
    WWebPage *mPage;
    QWebEngineUrlRequestInterceptor *mFilter = nullptr;
    std::unique_ptr<QTemporaryFile> mDocumentFile;
    QTimer *mReleaseTimer;
    // Hidden past the delay: the page steps down as far as the engine allows.
    bool mReleasing = false;
};
