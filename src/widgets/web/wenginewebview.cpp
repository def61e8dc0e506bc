#include "widgets/web/wenginewebview.h"

#include "widgets/web/wwebpage.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

WWebView *makeView(QWidget *parent, bool scrollBars)
{
    return new WEngineWebView(parent, scrollBars);
}

// Loading this library is what makes web views available.
const bool registered = (WWebView::setMaker(&makeView), true);

} // namespace

WEngineWebView::WEngineWebView(QWidget *parent, bool scrollBars)
    : WWebView(parent)
    , mView(WWebPage::createView(this, scrollBars))
    , mPage(WWebPage::pageOf(mView))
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
}

QWebEngineView *WEngineWebView::engineOf(WWebView *view)
{
    auto *engine = qobject_cast<WEngineWebView *>(view);
    return engine ? engine->mView : nullptr;
}

void WEngineWebView::loadPage(const QUrl &url)
{
    mPage->loadPage(url);
}

void WEngineWebView::setHtml(const QString &html)
{
    mView->setHtml(html, QUrl());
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
