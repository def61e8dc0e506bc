/*
 * Drives real web views against a scripted server on the loopback interface and checks what they
 * report, show and request. The tests share one shape: listen, script the replies, store the
 * server's address in the settings where WNews needs it, then show the window and poll until a
 * signal count or the page's text matches. The helpers above the tests turn the engine's
 * asynchronous script answers into blocking calls that return a bool. The settings and the view
 * class's release delay outlive a single test, so init() clears the stored address and the test
 * that shortens the delay sets it again at its end.
 */
#include "scriptedhttpserver.h"
#include "testapp.h"
#include "core/ktranslator.h"
#include "widgets/wnews.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"
#include "widgets/web/wenginewebview.h"
#include "widgets/web/wwebpage.h"
#include "widgets/webengineasan.h"
#include "urlcatcher.h"
#include "listenport.h"
#include "testweb.h"
#include "spin.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include <memory>
#include <optional>

// Web views over pages from a loopback server: what a click on a link does.
class tst_WebPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linksLeaveThePage();
    void newsLoadsFromTheWebsite();
    void failedNewsSaysNotAvailable();
    void hiddenViewGivesItsPageBack_data();
    void hiddenViewGivesItsPageBack();
    void viewsShareOneProfileAndRenderer();
};

namespace {
// The charset is stated so that the engine needn't guess the encoding; the tests compare page text
// exactly.
ScriptedHttpServer::Reply htmlReply(const QByteArray &body)
{
    ScriptedHttpServer::Reply reply;
    reply.body = body;
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// The engine's view inside the news page.
QWebEngineView *newsView(WNews &news)
{
    return WEngineWebView::engineOf(news.view());
}

using TestWeb::plainText;

// A user's click in the middle of an element: a script's click() carries no gesture,
// and a page may open a window or another scheme only on a gesture.
bool clickElement(QWebEngineView *view, const QString &id)
{
    // Shared with the callback: a late answer must not write into a returned frame.
    auto answer = std::make_shared<std::optional<QVariant>>();
    // The script returns the element's centre in viewport coordinates, which serve below as widget
    // coordinates. An id that isn't on the page makes the script throw, so no pair of numbers
    // comes back and the function returns false.
    view->page()->runJavaScript(
        QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];})()")
            .arg(id),
        [answer](const QVariant &result) { *answer = result; });
    // The answer arrives through the event loop, which this wait keeps running. The outer pointer
    // is shared with the callback, and the optional inside it tells "no answer yet" from an answer
    // that is an empty value.
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, TestWait::ceiling()))
        return false;
    const QVariantList xy = answer->value().toList();
    // The engine draws and takes input in a child widget that it sets as the view's focus proxy;
    // mouse events sent to the view itself wouldn't reach the page.
    QWidget *target = view->focusProxy();
    if (xy.size() != 2 || !target)
        return false;
    // Centres are often fractional: a link at left 8 with width 83 has its centre at 49.5, which
    // rounds to 50. True then means that the click was sent, not that the page acted on it, so
    // callers wait for the effect themselves.
    const QPoint point(qRound(xy.at(0).toDouble()), qRound(xy.at(1).toDouble()));
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

// Waits until the script has run and drops its value; false means that no answer came within the
// ceiling.
bool runScript(QWebEnginePage *page, const QString &script)
{
    auto done = std::make_shared<bool>(false);
    page->runJavaScript(script, [done](const QVariant &) { *done = true; });
    return QTest::qWaitFor([&done] { return *done; }, TestWait::ceiling());
}
}

void tst_WebPages::init()
{
    // Qt Test calls init() before each test function and each data row, so an address stored by
    // one can't steer the next.
    QSettings().remove(QStringLiteral("Network/Website"));
}

void tst_WebPages::linksLeaveThePage()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    const QByteArray other = server.url().toUtf8() + "/other";
    // The reply is the same for whatever path is asked, so the page's text couldn't tell a
    // followed link from a refused one. That is why the end of the test looks at the view's
    // address and the server's requests.
    server.setScript([other](const ScriptedHttpServer::Request &) {
        return htmlReply("<html><body>"
                         "<a id=\"same\" href=\""
                         + other
                         + "\">same window</a>"
                           "<a id=\"blank\" href=\"website://help_contact\" target=\"_blank\">new window</a>"
                           "<form id=\"form\" action=\""
                         + other
                         + "\"><input name=\"q\" value=\"x\"></form>"
                           "</body></html>");
    });

    QWidget window;
    QWebEngineView *view = WWebPage::createView(&window);
    view->resize(400, 300);
    window.resize(400, 300);
    WWebPage *page = WWebPage::pageOf(view);
    QVERIFY(page);
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
    // Both spies are connected before the load starts, so that no early signal is missed. The
    // clicked count runs on through the test: 1, 2, then 3.
    QSignalSpy clicked(page, &WWebPage::linkClicked);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    const QUrl start(server.url() + QStringLiteral("/start"));
    view->load(start);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 20000);
    QCOMPARE(loaded.first().first().toBool(), true);

    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(clickElement(view, QStringLiteral("same")));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, TestWait::ceiling());
    QCOMPARE(clicked.at(0).first().toUrl(), QUrl(QString::fromUtf8(other)));

    QVERIFY(clickElement(view, QStringLiteral("blank")));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 2, TestWait::ceiling());
    QCOMPARE(clicked.at(1).first().toUrl().scheme(), QStringLiteral("website"));
    QCOMPARE(clicked.at(1).first().toUrl().host(), QStringLiteral("help_contact"));

    // A form sent by script, without a user's click, must be reported as well. Its field is added
    // as a query, giving /other?q=x, so the check below compares the path alone.
    QVERIFY(runScript(page, QStringLiteral("document.getElementById('form').submit()")));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 3, TestWait::ceiling());
    QCOMPARE(clicked.at(2).first().toUrl().path(), QStringLiteral("/other"));

    // None of them was followed inside the view.
    QTest::qWait(200);
    // The wait before this gives a wrongly started navigation time to show. The loop over the
    // requests also catches one that was begun and then dropped without changing the address.
    QCOMPARE(view->url(), start);
    for (const ScriptedHttpServer::Request &request : server.requests())
        QVERIFY2(request.path != "/other", request.path.constData());
}

void tst_WebPages::newsLoadsFromTheWebsite()
{
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    site.setScript([](const ScriptedHttpServer::Request &) {
        return htmlReply("<html><body><p>Fresh news</p><a id=\"help\" href=\"WEBSITE://help_contact\">help</a>"
                         "</body></html>");
    });
    // Stored before WNews is made, so that its first load already goes to this server.
    QSettings().setValue(QStringLiteral("Network/Website"), site.url());
    UrlCatcher catcher({"http", "https", "mailto"});

    WNews news;
    news.resize(500, 400);
    news.show();
    QCOMPARE(newsView(news)->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(news.toolBar()->actions(), (QList<QAction *>{news.backAction(), news.forwardAction()}));
    // Checked straight after show(), before a wait lets the load finish and the text change.
    QCOMPARE(news.progress()->text(), QStringLiteral("Loading..."));
    QVERIFY(news.progress()->isVisible());
    // Only the beginning is compared, as the text of the help link follows it.
    QTRY_VERIFY_WITH_TIMEOUT(plainText(newsView(news)->page()).startsWith(QLatin1String("Fresh news")), 20000);
    QTRY_VERIFY(!news.progress()->isVisible());
    QVERIFY(site.requests().first().path.startsWith("/software-website/news.php?param_version="));
    const QUrl shown = newsView(news)->url();

    // A website link opens that page outside, through the desktop's handler.
    QVERIFY(QTest::qWaitForWindowExposed(&news));
    QVERIFY(clickElement(newsView(news), QStringLiteral("help")));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls.size(), 1, TestWait::ceiling());
    QCOMPARE(catcher.urls.first(), QUrl(KTranslator::websiteUrl(QStringLiteral("help_contact"))));
    QCOMPARE(newsView(news)->url(), shown);

    // Paths change nothing.
    const qsizetype asked = site.requests().size();
    news.setPath(QStringLiteral("news://?:?/?:?/1:Me"), QStringLiteral("x"));
    // Time for a load that setPath() shouldn't have started to reach the server.
    QTest::qWait(100);
    QCOMPARE(site.requests().size(), asked);
    QCOMPARE(newsView(news)->url(), shown);
}

void tst_WebPages::failedNewsSaysNotAvailable()
{
    // With nobody listening there the load is refused. The number is kept because the server
    // further down opens the same port, which makes the stored address valid without touching the
    // settings.
    const quint16 port = closedLoopbackPort();
    QVERIFY(port);
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:%1").arg(port));

    WNews news;
    news.resize(500, 400);
    news.show();
    QTRY_COMPARE_WITH_TIMEOUT(plainText(newsView(news)->page()), QStringLiteral("Not available"), 20000);
    QTRY_VERIFY(!news.progress()->isVisible());

    // Reload tries again.
    ScriptedHttpServer site;
    QVERIFY(site.listen(QHostAddress::LocalHost, port));
    site.setScript([](const ScriptedHttpServer::Request &) { return htmlReply("<html><body>Back</body></html>"); });
    news.reload();
    // This text can come only from the server, so it proves that reload() asked the website again
    // instead of redrawing the failure page.
    QTRY_COMPARE_WITH_TIMEOUT(plainText(newsView(news)->page()), QStringLiteral("Back"), 20000);
}

// Qt Test pairs this with the test by the _data suffix and runs the test once per row. The test
// names "address" and "document" and treats the rest as "content", so a new row needs its own
// branch there.
void tst_WebPages::hiddenViewGivesItsPageBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("address") << QStringLiteral("address");
    QTest::newRow("document") << QStringLiteral("document");
    QTest::newRow("content") << QStringLiteral("content");
}

void tst_WebPages::hiddenViewGivesItsPageBack()
{
    QFETCH(QString, how);
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    // The body repeats the path asked for, so the text shows which address was loaded: /first
    // gives "From /first".
    site.setScript([](const ScriptedHttpServer::Request &request) {
        return htmlReply("<html><body>From " + request.path + "</body></html>");
    });
    const QUrl first(site.url() + QStringLiteral("/first"));
    const QUrl second(site.url() + QStringLiteral("/second"));

    QWidget window;
    window.resize(400, 300);
    auto *view = new WEngineWebView(&window, true);
    view->resize(400, 300);
    window.show();
    QSignalSpy ended(view, &WWebView::loadEnded);
    // A first page, then the one shown: the history comes back with the page.
    view->loadPage(first);
    // The first load has to end before the next begins, or it might leave no history entry for
    // Back to return to.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QString expected;
    if (how == QLatin1String("address")) {
        view->loadPage(second);
        expected = QStringLiteral("From /second");
    } else if (how == QLatin1String("document")) {
        // As a blog is shown: scripts off, and a filter on what the document asks for.
        view->setScriptsEnabled(false);
        // True lets a request through. The filter is set before the document so that it already
        // covers the picture.
        view->setLoadFilter([](const QUrl &url) { return url.path() != QLatin1String("/picture"); });
        // Had the script run, the text would end in " scripted" and the exact comparison below
        // would fail.
        view->setDocument(QStringLiteral("<html><body>My own document<img src=\"%1/picture\">"
                                         "<script>document.body.append(' scripted')</script></body></html>")
                              .arg(site.url()),
                          second);
        expected = QStringLiteral("My own document");
    } else {
        // The address given is the server's /second, yet the text must be these bytes and not
        // "From /second".
        view->setContent("<html><body>Fetched bytes</body></html>", QStringLiteral("text/html"), second);
        expected = QStringLiteral("Fetched bytes");
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 20000);
    QVERIFY(ended.last().first().toBool());
    QTRY_COMPARE_WITH_TIMEOUT(plainText(view->page()), expected, 20000);
    QVERIFY(view->page()->renderProcessPid() > 0);

    // Hidden for a while (as the window is): the page goes, and its renderer with it.
    WEngineWebView::setReleaseDelay(100);
    window.hide();
    QTest::qWait(20);
    QVERIFY(!view->released());
    QTRY_VERIFY_WITH_TIMEOUT(view->released(), TestWait::ceiling());
    // A pid of 0 means that the page has no renderer process. The process ends on its own time,
    // hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(view->page()->renderProcessPid(), 0, TestWait::ceiling());

    // Shown again: the same page, and Back leads where it led.
    window.show();
    // Checked with no wait between: show() itself must end the released state, while the page's
    // text may take longer to return.
    QVERIFY(!view->released());
    QTRY_COMPARE_WITH_TIMEOUT(plainText(view->page()), expected, 20000);
    QVERIFY(view->page()->renderProcessPid() > 0);
    QVERIFY(view->backAction()->isEnabled());
    view->backAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(plainText(view->page()), QStringLiteral("From /first"), 20000);

    // A page given while hidden and given back is the one shown, and goes back in its turn.
    window.hide();
    QTRY_VERIFY_WITH_TIMEOUT(view->released(), TestWait::ceiling());
    view->setHtml(QStringLiteral("<html><body>Changed while away</body></html>"));
    // The window stays hidden throughout, so this release has to come without a new hide.
    QTRY_VERIFY_WITH_TIMEOUT(view->released(), TestWait::ceiling());
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(plainText(view->page()), QStringLiteral("Changed while away"), 20000);

    // What the filter refused stayed refused.
    for (const ScriptedHttpServer::Request &request : site.requests())
        QVERIFY2(request.path != "/picture", request.path.constData());

    // Shown before the delay ran out, the page stays as it is.
    window.hide();
    QTest::qWait(20);
    window.show();
    // 300 ms is well past the delay of 100, so a release still pending from the hide would have
    // fired by now.
    QTest::qWait(300);
    QVERIFY(!view->released());
    // Without this the 100 would stay in force for the tests that follow.
    WEngineWebView::setReleaseDelay(-1);
}

void tst_WebPages::viewsShareOneProfileAndRenderer()
{
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    site.setScript([](const ScriptedHttpServer::Request &) { return htmlReply("<html><body>Website</body></html>"); });
    QSettings().setValue(QStringLiteral("Network/Website"), site.url());

    // The news page, a page of the program's own and a box of the website, side by side.
    QWidget window;
    window.resize(900, 300);
    auto *layout = new QHBoxLayout(&window);
    auto *news = new WNews(&window);
    auto *own = new WEngineWebView(&window, true);
    auto *box = new WEngineWebView(&window, false);
    layout->addWidget(news);
    layout->addWidget(own);
    layout->addWidget(box);
    window.show();
    own->setHtml(QStringLiteral("<html><body>Own</body></html>"));
    // The address names another loopback host than the website's. Pages of different sites would
    // normally be given separate renderers, which makes the shared pid below a real check.
    box->setContent("<html><body>Box</body></html>", QStringLiteral("text/html"),
                    QUrl(QStringLiteral("http://127.0.0.2:9/box")));
    // All three texts are awaited before any pid is read, as a page that hasn't loaded may have no
    // renderer yet.
    QTRY_COMPARE_WITH_TIMEOUT(plainText(newsView(*news)->page()), QStringLiteral("Website"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(plainText(own->page()), QStringLiteral("Own"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(plainText(box->page()), QStringLiteral("Box"), 20000);

    const QList<QWebEnginePage *> pages{newsView(*news)->page(), own->page(), box->page()};
    QWebEngineProfile *profile = pages.first()->profile();
    // Kept in memory alone: nothing of a page is written to disk.
    QVERIFY(profile->isOffTheRecord());
    QVERIFY(profile->httpCacheType() != QWebEngineProfile::DiskHttpCache);
    // The first page serves as the reference; it must be above 0, or three pages without a
    // renderer would pass as sharing one.
    const qint64 renderer = pages.first()->renderProcessPid();
    QVERIFY(renderer > 0);
    for (QWebEnginePage *page : pages) {
        QCOMPARE(page->profile(), profile);
        QCOMPARE(page->renderProcessPid(), renderer);
    }
}

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute takes effect only if set before
    // the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Comes before qExec(), because init() already writes to the settings.
    TestApp::useProgramSettings();
    tst_WebPages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpages.moc"
