#include "widgets/wnews.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwebview.h"

#include <QAction>
#include <QIcon>
#include <QVBoxLayout>

WNews::WNews(QWidget *parent)
    : WPageTab(parent)
{
    mView = WWebView::create(this);
    // A link the page refuses to follow also ends a load, unsuccessfully: only a load
    // that failed puts the page away.
    connect(mView, &WWebView::loadEnded, this, &WNews::displayError);
    connect(mView, &WWebView::linkClicked, this, &WNews::openLink);

    mBackAction = mView->backAction();
    mBackAction->setIcon(QIcon(QStringLiteral(":/actions/back.png")));
    mForwardAction = mView->forwardAction();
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
    connect(mView, &WWebView::loadFinished, mProgress, &WProgress::fadeOut);
    // The view's own drawing surface comes with the first load: the overlay stays above it.
    connect(mView, &WWebView::loadStarted, mProgress, &QWidget::raise);
    mProgress->start(tr("Loading..."));
    mView->loadPage(QUrl(KTranslator::websiteUrl(QStringLiteral("news"))));
}

WNews::~WNews()
{
    // The view is destroyed after this page's own part: a load it ends on its way out must
    // not reach a page that is no longer whole.
    disconnect(mView, nullptr, this, nullptr);
}

void WNews::setPath(const QString &, const QVariant &) { }

void WNews::reload()
{
    mView->loadPage(QUrl(KTranslator::websiteUrl(QStringLiteral("news"))));
}

void WNews::displayError(bool ok)
{
    if (ok)
        return;
    mView->setHtml(QStringLiteral("<html><body><font color=\"%1\">%2</font></body></html>")
                       .arg(palette().color(QPalette::Disabled, QPalette::Text).name(), tr("Not available")));
}

void WNews::openLink(const QUrl &url)
{
    KLinkOpener::open(url);
}
