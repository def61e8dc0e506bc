#include "widgets/web/wenginewebview.h"

#include "widgets/web/wwebpage.h"

#include "core/klog.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Lets the document itself load, and of what it asks for only what the filter allows.
class WLoadFilter : public QWebEngineUrlRequestInterceptor
{
public:
    WLoadFilter(const std::function<bool(const QUrl &)> &filter, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , mFilter(filter)
    { }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("file")))
            return;
        if (!mFilter(url))
            info.block(true);
    }

private:
    const std::function<bool(const QUrl &)> mFilter;
};

WWebView *makeView(QWidget *parent, bool scrollBars)
{
    return new WEngineWebView(parent, scrollBars);
}

// Read by the engine when it starts, with the first page. One renderer serves every view.
// The GPU and the network already work inside this process, so the engine's second zygote,
// kept for helpers outside the sandbox, would only hold memory: those few start on their
// own. A flag the user set stays as the user set it.
void addEngineFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&flags](const QByteArray &name, const QByteArray &value) {
        if (flags.contains(name))
            return;
        if (!flags.isEmpty())
            flags += ' ';
        flags += name + value;
    };
    add("--renderer-process-limit", "=1");
    add("--no-unsandboxed-zygote", "");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

int sReleaseDelayMs = WEngineWebView::ReleaseDelayMs;

// Loading this library is what makes web views available.
const bool registered = (addEngineFlags(), WWebView::setMaker(&makeView), true);

} // namespace

WEngineWebView::WEngineWebView(QWidget *parent, bool scrollBars)
    : WWebView(parent)
    , mView(WWebPage::createView(this, scrollBars))
    , mPage(WWebPage::pageOf(mView))
    , mReleaseTimer(new QTimer(this))
{
    Q_UNUSED(registered)
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mView);
    setFocusProxy(mView);
    connect(mView, &QWebEngineView::loadStarted, this, &WWebView::loadStarted);
    connect(mView, &QWebEngineView::loadFinished, this, &WWebView::loadFinished);
    connect(mPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            emit loadEnded(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            emit loadEnded(false);
    });
    connect(mPage, &WWebPage::linkClicked, this, &WWebView::linkClicked);
    mReleaseTimer->setSingleShot(true);
    connect(mReleaseTimer, &QTimer::timeout, this, &WEngineWebView::release);
    connect(mPage, &QWebEnginePage::recommendedStateChanged, this, &WEngineWebView::stepDown);
}

WEngineWebView::~WEngineWebView() = default;

QWebEngineView *WEngineWebView::engineOf(WWebView *view)
{
    auto *engine = qobject_cast<WEngineWebView *>(view);
    return engine ? engine->mView : nullptr;
}

void WEngineWebView::loadPage(const QUrl &url)
{
    keepReleasing();
    mPage->loadPage(url);
}

void WEngineWebView::setHtml(const QString &html)
{
    keepReleasing();
    mView->setHtml(html, QUrl());
}

void WEngineWebView::setDocument(const QString &html, const QUrl &baseUrl)
{
    keepReleasing();
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= MaxInMemoryDocument) {
        mDocumentFile.reset();
        mView->setHtml(html, baseUrl);
        return;
    }
    // Made readable by the user alone; the one shown before goes once this one is there.
    auto file =
        std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("tessaloom-XXXXXX.html")));
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        qCWarning(lcWidgets) << "a large document could not be written for the web view";
        mView->setHtml(QString(), baseUrl);
        return;
    }
    file->close();
    mView->load(QUrl::fromLocalFile(file->fileName()));
    mDocumentFile = std::move(file);
}

void WEngineWebView::setContent(const QByteArray &bytes, const QString &mimeType, const QUrl &baseUrl)
{
    keepReleasing();
    mDocumentFile.reset();
    if (bytes.size() > MaxInMemoryContent) {
        loadPage(baseUrl);
        return;
    }
    mView->setContent(bytes, mimeType, baseUrl);
}

void WEngineWebView::setLoadFilter(const std::function<bool(const QUrl &)> &filter)
{
    QWebEngineUrlRequestInterceptor *old = mFilter;
    mFilter = filter ? new WLoadFilter(filter, this) : nullptr;
    mPage->setUrlRequestInterceptor(mFilter);
    // A document of ours is local content, which the engine keeps from every remote
    // address; with a filter, the filter alone says what loads.
    mPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, bool(mFilter));
    delete old;
}

void WEngineWebView::setScriptsEnabled(bool enabled)
{
    mPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WEngineWebView::stop()
{
    mView->stop();
}

QAction *WEngineWebView::backAction()
{
    return mView->pageAction(QWebEnginePage::Back);
}

QAction *WEngineWebView::forwardAction()
{
    return mView->pageAction(QWebEnginePage::Forward);
}

void WEngineWebView::runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result)
{
    mPage->runJavaScript(script, result);
}

void WEngineWebView::setReleaseDelay(int ms)
{
    sReleaseDelayMs = ms < 0 ? ReleaseDelayMs : ms;
}

bool WEngineWebView::released() const
{
    return mPage->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

void WEngineWebView::showEvent(QShowEvent *event)
{
    mReleaseTimer->stop();
    mReleasing = false;
    // A page given back is loaded again where its history stood.
    if (mPage->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        mPage->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    WWebView::showEvent(event);
}

void WEngineWebView::hideEvent(QHideEvent *event)
{
    WWebView::hideEvent(event);
    mReleaseTimer->start(sReleaseDelayMs);
}

void WEngineWebView::keepReleasing()
{
    // A load wakes a page given back; hidden, it goes back once the new one stands.
    if (!isVisible())
        mReleaseTimer->start(sReleaseDelayMs);
}

void WEngineWebView::release()
{
    if (isVisible())
        return;
    // A page still loading is given back once it stands.
    if (mPage->isLoading()) {
        mReleaseTimer->start(sReleaseDelayMs);
        return;
    }
    mReleasing = true;
    stepDown();
}

void WEngineWebView::stepDown()
{
    if (!mReleasing || isVisible())
        return;
    // The engine goes one step at a time (frozen, then given back) and says how far a page
    // may go without losing what it shows: text typed into a form keeps it frozen.
    using State = QWebEnginePage::LifecycleState;
    const State recommended = mPage->recommendedState();
    const State now = mPage->lifecycleState();
    if ((now == State::Active && recommended != State::Active)
        || (now == State::Frozen && recommended == State::Discarded))
        mPage->setLifecycleState(now == State::Active ? State::Frozen : State::Discarded);
    if (mPage->lifecycleState() == State::Discarded)
        mReleasing = false;
}
