/*
 * Decides at run time which kind of web view a caller gets, so the program runs with or without
 * the web engine. create() first asks engineRefusal() whether the engine may start at all, then
 * looks for a maker, the function registered through setMaker(). If either step gives no view, the
 * caller gets a placeholder with the same interface that tells the reason and reports its page
 * loads as failed.
 */
#include "widgets/wwebview.h"

#include "platform/kprogramlibrary.h"

#include "core/klog.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

#include <unistd.h>

namespace {

WWebView::Maker sWebViewMaker = nullptr;

// Without the engine: a view that says why, whose loads fail as a page that cannot be
// reached.
class WNoWebView : public WWebView
{
public:
    // A small view (a banner, a logo) has no room for the reason: it shows it on hover.
    WNoWebView(QWidget *parent, const QString &why, bool roomy)
        : WWebView(parent)
        , mBack(new QAction(this))
        , mForward(new QAction(this))
    {
        setObjectName(QStringLiteral("noWebView"));
        mBack->setEnabled(false);
        mForward->setEnabled(false);
        if (!roomy) {
            setToolTip(why);
            return;
        }
        auto *text = new QLabel(why, this);
        text->setObjectName(QStringLiteral("noWebViewText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setMargin(12);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
    }

    void loadPage(const QUrl &) override { failLoad(); }
    void setContent(const QByteArray &, const QString &, const QUrl &) override { failLoad(); }
    void failLoad()
    {
        // Queued, so the caller hears of the failure after loadPage() or setContent() has
        // returned, as with a load that takes time. With this view as the context object, the call
        // is dropped if the view is deleted first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit loadFinished(false);
                emit loadEnded(false);
            },
            Qt::QueuedConnection);
    }
    void setHtml(const QString &) override { }
    void setDocument(const QString &, const QUrl &) override { }
    void setLoadFilter(const std::function<bool(const QUrl &)> &) override { }
    void setScriptsEnabled(bool) override { }
    void stop() override { }
    QAction *backAction() override { return mBack; }
    QAction *forwardAction() override { return mForward; }
    // The result function is not called, so a caller must not wait for it here.
    void runJavaScript(const QString &, const std::function<void(const QVariant &)> &) override { }

private:
    QAction *mBack;
    QAction *mForward;
};

} // namespace

WWebView::WWebView(QWidget *parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

void WWebView::setMaker(Maker maker)
{
    sWebViewMaker = maker;
}

QString WWebView::engineRefusal()
{
    // The effective user counts, so a program started with root's rights through setuid is refused
    // too.
    const bool asRoot = ::geteuid() == 0 || qEnvironmentVariableIntValue("TESSALOOM_TEST_AS_ROOT") == 1;
    if (!asRoot)
        return QString();
    // The engine's own ways of turning its sandbox off.
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"))
        || QCoreApplication::arguments().contains(QLatin1String("--no-sandbox")))
        return QString();
    return tr("This page cannot be shown: the web engine does not run as the administrator (root) with its "
              "sandbox on. Start ${PRODUCTNAME} as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 before "
              "starting it. Everything else works.");
}

WWebView *WWebView::create(QWidget *parent, bool scrollBars)
{
    const QString refusal = engineRefusal();
    if (!refusal.isEmpty()) {
        // The log gets one warning per run, however many views are asked for; each of them still
        // shows its reason.
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcWidgets) << "web pages are not shown: the web engine does not run as root with its sandbox on"
                                 << "(QTWEBENGINE_DISABLE_SANDBOX=1 turns it off)";
        return new WNoWebView(parent, refusal, scrollBars);
    }
    // Asked for only after the refusal is ruled out. The scrollBars flag also serves the
    // placeholder as its measure of room: without scroll bars the reason becomes a tooltip.
    if (const Maker maker = programLibraryMaker(QStringLiteral("tl_web"), sWebViewMaker))
        return maker(parent, scrollBars);
    return new WNoWebView(parent, tr("This page cannot be shown: the web engine is not installed."), scrollBars);
}
