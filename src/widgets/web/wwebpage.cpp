/*
 * Keeps navigation started by the user out of the view: a clicked link or submitted form is
 * refused and its address emitted, while other requests go to the base class. A new window gets a
 * short-lived page that hands its first real address to its opener and then deletes itself.
 */
#include "widgets/web/wwebpage.h"

#include "core/klog.h"

#include <QHostAddress>
#include <QStandardPaths>
#include <QWebEngineSettings>
#include <QWebEngineView>

WWebPage::WWebPage(QObject *parent)
    : QWebEnginePage(parent)
{ }

void WWebPage::setScrollBarsShown(bool shown)
{
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, shown);
}

void WWebPage::loadPage(const QUrl &url)
{
    if (QStandardPaths::isTestModeEnabled() && !QHostAddress(url.host()).isLoopback()) {
        qCWarning(lcWidgets) << "web page outside this computer not loaded under test";
        QMetaObject::invokeMethod(
            this, [this] { emit loadFinished(false); }, Qt::QueuedConnection);
        return;
    }
    load(url);
}

QWebEngineView *WWebPage::createView(QWidget *parent, bool scrollBars)
{
    auto *view = new QWebEngineView(parent);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new WWebPage(view);
    page->setScrollBarsShown(scrollBars);
    view->setPage(page);
    return view;
}

WWebPage *WWebPage::pageOf(QWebEngineView *view)
{
    return view ? qobject_cast<WWebPage *>(view->page()) : nullptr;
}

bool WWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (mOpener && url.scheme() != QLatin1String("about")) {
        // The page of a new window never loads: its address leaves through the opener.
        WWebPage *opener = mOpener;
        mOpener.clear();
        emit opener->linkClicked(url);
        // Deferred, since the engine is still inside a call on this page.
        deleteLater();
        return false;
    }
    // An about: address is refused but mOpener stays set, so the page goes on waiting for the real
    // one.
    if (mOpener)
        return false;
    if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted) {
        emit linkClicked(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *WWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    auto *page = new WWebPage(this);
    page->mOpener = this;
    return page;
}
