#include "widgets/wnews.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwebview.h"

#include <QAction>
#include <QIcon>
#include <QVBoxLayout>

WNews::WNews(QWidget *parent)
    : WPageTab(parent)
    , mUrl(KTranslator::websiteUrl(QStringLiteral("news")))
    , mLayout(new QVBoxLayout(this))
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
}

WNews::~WNews()
{
    // The view is destroyed after this page's own part: a load it ends on its way out must
    // not reach a page that is no longer whole.
    if (mView)
        disconnect(mView, nullptr, this, nullptr);
}

void WNews::showEvent(QShowEvent *event)
{
    if (!mView)
        createView();
    WPageTab::showEvent(event);
}

void WNews::createView()
{
    mView = WWebView::create(this);
    // A link the page refuses to follow also ends a load, unsuccessfully: only a load
    // that failed puts the page away.
    connect(mView, &WWebView::loadEnded, this, &WNews::displayError);
    connect(mView, &WWebView::linkClicked, this, &WNews::openLink);

    // The engine names its actions in English whatever the language: ours name them.
    mBackAction = mView->backAction();
    mBackAction->setIcon(pngIcon(QStringLiteral(":/actions/back.png")));
    mBackAction->setText(tr("Back"));
    mForwardAction = mView->forwardAction();
    mForwardAction->setIcon(pngIcon(QStringLiteral(":/actions/forward.png")));
    mForwardAction->setText(tr("Forward"));
    mToolBar = new WToolBar(Qt::ToolButtonTextBesideIcon, this);
    mToolBar->addAction(mBackAction);
    mToolBar->addAction(mForwardAction);
    mLayout->addWidget(mToolBar);
    mLayout->addWidget(mView);
    // Made while the page is being shown: shown at once, not on the next turn of the loop.
    mToolBar->show();
    mView->show();

    mProgress = new WProgress(mView);
    connect(mView, &WWebView::loadFinished, mProgress, &WProgress::fadeOut);
    // The view's own drawing surface comes with the first load: the overlay stays above it.
    connect(mView, &WWebView::loadStarted, mProgress, &QWidget::raise);
    mProgress->start(tr("Loading..."));
    mView->loadPage(mUrl);
}

void WNews::setPath(const QString &, const QVariant &) { }

void WNews::reload()
{
    mUrl = QUrl(KTranslator::websiteUrl(QStringLiteral("news")));
    // A page not shown yet loads the new address when it is.
    if (mView)
        mView->loadPage(mUrl);
}

void WNews::displayError(bool ok)
{
    if (ok || !mView)
        return;
    mView->setHtml(QStringLiteral("<html><body><font color=\"%1\">%2</font></body></html>")
                       .arg(palette().color(QPalette::Disabled, QPalette::Text).name(), tr("Not available")));
}

void WNews::openLink(const QUrl &url)
{
    KLinkOpener::open(url);
}
