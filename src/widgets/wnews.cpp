#include "widgets/wnews.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwebpage.h"

#include <QAction>
#include <QIcon>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

WNews::WNews(QWidget *parent)
    : WPageTab(parent)
{
    mView = WWebPage::createView(this);
    WWebPage *page = WWebPage::pageOf(mView);
    // A link the page refuses to follow also ends a load, unsuccessfully: only a load
    // that failed puts the page away.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            displayError(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            displayError(false);
    });
    connect(page, &WWebPage::linkClicked, this, &WNews::openLink);

    mBackAction = mView->pageAction(QWebEnginePage::Back);
    mBackAction->setIcon(QIcon(QStringLiteral(":/actions/back.png")));
    mForwardAction = mView->pageAction(QWebEnginePage::Forward);
    mForwardAction->setIcon(QIcon(QStringLiteral(":/actions/forward.png")));
    mToolBar = new WToolBar(Qt::ToolButtonTextBesideIcon, this);
    mToolBar->addAction(mBackAction);
    mToolBar->addAction(mForwardAction);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mView);

    mProgress = new WProgress(mView);
    connect(mView, &QWebEngineView::loadFinished, mProgress, &WProgress::fadeOut);
    // The view's own drawing surface comes with the first load: the overlay stays above it.
    connect(mView, &QWebEngineView::loadStarted, mProgress, &QWidget::raise);
    mProgress->start(tr("Loading..."));
    page->loadPage(QUrl(KTranslator::websiteUrl(QStringLiteral("news"))));
}

WNews::~WNews() = default;

void WNews::setPath(const QString &, const QVariant &) { }

void WNews::reload()
{
    WWebPage::pageOf(mView)->loadPage(QUrl(KTranslator::websiteUrl(QStringLiteral("news"))));
}

void WNews::displayError(bool ok)
{
    if (ok)
        return;
    mView->setHtml(QStringLiteral("<html><body><font color=\"%1\">%2</font></body></html>")
                       .arg(palette().color(QPalette::Disabled, QPalette::Text).name(), tr("Not available")),
                   QUrl());
}

void WNews::openLink(const QUrl &url)
{
    KLinkOpener::open(url);
}
