#include "widgets/wwebview.h"

#include "core/kprogramlibrary.h"

#include <QAction>

namespace {

WWebView::Maker sMaker = nullptr;

// Without the engine: an empty view whose loads fail, as a page that cannot be reached.
class WNoWebView : public WWebView
{
public:
    WNoWebView(QWidget *parent)
        : WWebView(parent)
        , mBack(new QAction(this))
        , mForward(new QAction(this))
    {
        mBack->setEnabled(false);
        mForward->setEnabled(false);
    }

    void loadPage(const QUrl &) override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit loadFinished(false);
                emit loadEnded(false);
            },
            Qt::QueuedConnection);
    }
    void setHtml(const QString &) override { }
    void stop() override { }
    QAction *backAction() override { return mBack; }
    QAction *forwardAction() override { return mForward; }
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
    sMaker = maker;
}

WWebView *WWebView::create(QWidget *parent, bool scrollBars)
{
    if (const Maker maker = programLibraryMaker(QStringLiteral("tl_web"), sMaker))
        return maker(parent, scrollBars);
    return new WNoWebView(parent);
}
