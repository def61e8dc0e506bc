/*
 * Runs a WWebBox against a scripted local HTTP server and checks, through its signals, its state
 * and the server's request log, how each kind of answer ends up on screen. A test sets the script,
 * shows a box, attaches signal spies, calls load and then waits with a time limit for the outcome.
 * The request log shows whether a page was fetched once or a second time by the view. A scan of
 * the application's widgets shows whether a web view exists at all. The last test leaves the
 * server out and compares the profiles of two views created directly.
 */
#include "scriptedhttpserver.h"
#include "testapp.h"
#include "testweb.h"
#include "listenport.h"
#include "widgets/wwebbox.h"
#include "widgets/wwebview.h"
#include "widgets/web/wenginewebview.h"
#include "widgets/webengineasan.h"
#include "spin.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

// The website's small boxes: a picture is drawn without the web engine, anything else
// goes to a web view given the fetched bytes; the website is asked once.
class tst_WWebBox : public QObject
{
    Q_OBJECT

private slots:
    void pictureNeedsNoView();
    void pageGoesToAViewAskedOnce();
    void pageTooLargeToHandOverIsLoadedByTheView();
    void refused_data();
    void refused();
    void viewsShareOneProfile();
};

namespace {

QByteArray png(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so the fill is what makes each pixel predictable
    // for the colour check.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedHttpServer::Reply answer(const QByteArray &type, const QByteArray &body, int status = 200)
{
    ScriptedHttpServer::Reply reply;
    reply.status = status;
    reply.contentType = type;
    reply.body = body;
    return reply;
}

// Matches by prefix, so "/banner" also counts "/banner?x=1", while a request for an icon under
// another path is left out.
qsizetype pageRequests(const ScriptedHttpServer &site, const QByteArray &path)
{
    return std::count_if(site.requests().cbegin(), site.requests().cend(),
                         [&path](const ScriptedHttpServer::Request &request) { return request.path.startsWith(path); });
}

QList<WWebView *> allViews()
{
    QList<WWebView *> views;
    // allWidgets covers hidden and parentless widgets too, so a view created but never shown is
    // still found. It spans the whole process: a view left alive by an earlier test would be
    // counted as well.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<WWebView *>(widget))
            views << view;
    return views;
}

} // namespace

void tst_WWebBox::pictureNeedsNoView()
{
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    site.setScript([](const ScriptedHttpServer::Request &) {
        return answer("image/png", png(QSize(234, 60), QColor(253, 246, 187)));
    });
    WWebBox box;
    box.resize(234, 60);
    box.show();
    // The spies are attached before load, so that no signal can be missed.
    QSignalSpy finished(&box, &WWebBox::loadFinished);
    QSignalSpy ended(&box, &WWebBox::loadEnded);
    QSignalSpy clicked(&box, &WWebBox::linkClicked);
    box.load(QUrl(site.url() + QStringLiteral("/software-website/advertising.php?param_page=advertising")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(box.shows(), WWebBox::Picture);
    QCOMPARE(box.picture().size(), QSize(234, 60));
    // The point (117, 30) is the middle of the 234 by 60 box, which has the size of the picture,
    // so the colour there must come from the drawn picture.
    QCOMPARE(box.grab().toImage().pixelColor(117, 30), QColor(253, 246, 187));
    // No web view anywhere: the engine is never asked for.
    QVERIFY(!box.view());
    QVERIFY(allViews().isEmpty());
    QCOMPARE(site.requests().size(), 1);
    // A picture is no link.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
    QCOMPARE(clicked.size(), 0);

    // Asked again, it asks again; the page that came before a picture goes.
    site.setScript([](const ScriptedHttpServer::Request &) {
        return answer("text/html; charset=utf-8", "<html><body>Page</body></html>");
    });
    box.load(QUrl(site.url() + QStringLiteral("/again")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(box.shows(), WWebBox::Page);
    // The body is PNG data under the type image/gif, and it must still decode: the declared kind
    // selects the picture path, but the exact format need not match.
    site.setScript(
        [](const ScriptedHttpServer::Request &) { return answer("image/gif", png(QSize(20, 10), Qt::red)); });
    box.load(QUrl(site.url() + QStringLiteral("/third")));
    // The box still shows the page when this load starts, so waiting for the state to become
    // Picture really waits for the new answer.
    QTRY_COMPARE_WITH_TIMEOUT(box.shows(), WWebBox::Picture, 20000);
    QVERIFY(!box.view());
    QCOMPARE(box.picture().size(), QSize(20, 10));
}

void tst_WWebBox::pageGoesToAViewAskedOnce()
{
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    site.setScript([](const ScriptedHttpServer::Request &request) {
        if (request.path.startsWith("/banner"))
            return answer("text/html; charset=utf-8",
                          "<html><body style=\"margin:0\"><a id=\"go\" href=\"website://invite_home\">Invité</a>"
                          "</body></html>");
        return answer("text/plain", "other");
    });
    WWebBox box;
    box.resize(234, 60);
    box.show();
    QSignalSpy finished(&box, &WWebBox::loadFinished);
    box.load(QUrl(site.url() + QStringLiteral("/banner?x=1")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(box.shows(), WWebBox::Page);
    QVERIFY(box.view() && box.view()->isVisible());
    QWebEngineView *view = WEngineWebView::engineOf(box.view());
    QVERIFY(view);
    // The bytes fetched, read as their type says.
    QCOMPARE(TestWeb::plainText(view->page()), QStringLiteral("Invité"));
    // A second request by the view could arrive after loadFinished. Counting at once might miss
    // it, so the event loop runs a little longer first.
    QTest::qWait(300);
    // Once: what the engine asks besides (an icon) is not the page.
    QCOMPARE(pageRequests(site, "/banner"), 1);

    // Its links leave through the box.
    QSignalSpy clicked(&box, &WWebBox::linkClicked);
    // The view's signal is emitted by hand, which tests the forwarding from view to box without a
    // real click or navigation.
    emit box.view()->linkClicked(QUrl(QStringLiteral("https://127.0.0.1/offer")));
    QCOMPARE(clicked.size(), 1);
}

void tst_WWebBox::pageTooLargeToHandOverIsLoadedByTheView()
{
    // The padding alone is MaxInMemoryContent bytes, so with the markup the body is surely above
    // that limit. HTML collapses the spaces, which is why the page's text is still just "end".
    const QByteArray large =
        "<html><body><p id=\"end\">end</p>" + QByteArray(WWebView::MaxInMemoryContent, ' ') + "</body></html>";
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    site.setScript([large](const ScriptedHttpServer::Request &) { return answer("text/html", large); });
    WWebBox box;
    box.resize(234, 60);
    box.show();
    QSignalSpy finished(&box, &WWebBox::loadFinished);
    box.load(QUrl(site.url() + QStringLiteral("/large")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(box.shows(), WWebBox::Page);
    QCOMPARE(TestWeb::plainText(WEngineWebView::engineOf(box.view())->page()), QStringLiteral("end"));
    // One request is the box's own fetch, the other is the view loading the address itself.
    QCOMPARE(pageRequests(site, "/large"), 2);
}

void tst_WWebBox::refused_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Status 0 is no HTTP status here but the mark for a server that never listens.
    QTest::newRow("no answer") << QByteArray() << QByteArray() << 0;
    QTest::newRow("not found") << QByteArray("text/html") << QByteArray("<html>gone</html>") << 404;
    QTest::newRow("picture that does not decode") << QByteArray("image/png") << QByteArray(500, 'x') << 200;
    // 1025 by 1024 is 1,049,600 pixels, one column more than 1024 by 1024. The image is valid and
    // of one flat colour, so it compresses well and its pixel count is what gets it refused.
    QTest::newRow("picture of too many pixels") << QByteArray("image/png") << png(QSize(1025, 1024), Qt::white) << 200;
    QTest::newRow("picture of too many bytes")
        << QByteArray("image/png") << QByteArray(WWebBox::MaxPictureBytes + 1, 'x') << 200;
}

void tst_WWebBox::refused()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    ScriptedHttpServer site;
    if (status) {
        QVERIFY(site.listen());
        // The script captures by reference. That holds because type, body and status are declared
        // before the server and so outlive it.
        site.setScript([&](const ScriptedHttpServer::Request &) { return answer(type, body, status); });
    }
    // With nothing listening on the port, the connection itself fails and no HTTP answer arrives.
    const quint16 port = status ? site.port() : closedLoopbackPort();
    WWebBox box;
    box.resize(234, 60);
    box.show();
    QSignalSpy finished(&box, &WWebBox::loadFinished);
    QSignalSpy ended(&box, &WWebBox::loadEnded);
    box.load(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(finished.first().first().toBool(), false);
    // A failed load must also end exactly once, with false, and leave neither picture nor view
    // behind.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(box.shows(), WWebBox::Nothing);
    QVERIFY(box.picture().isNull());
    QVERIFY(!box.view());
    if (status)
        QCOMPARE(site.requests().size(), 1);
    // What shows instead is the caller's: a line of text needs no browser either.
    box.showText(QStringLiteral("Not available"), QColor(120, 120, 120));
    QCOMPARE(box.shows(), WWebBox::Text);
    QCOMPARE(box.textLabel()->text(), QStringLiteral("Not available"));
    QVERIFY(allViews().isEmpty());
}

void tst_WWebBox::viewsShareOneProfile()
{
    QWidget window;
    WWebView *first = WWebView::create(&window);
    // Created with a different argument list from the first, yet it must end up in the same
    // profile.
    WWebView *second = WWebView::create(&window, false);
    QWebEngineView *a = WEngineWebView::engineOf(first);
    QWebEngineView *b = WEngineWebView::engineOf(second);
    QVERIFY(a && b);
    QCOMPARE(a->page()->profile(), QWebEngineProfile::defaultProfile());
    QCOMPARE(b->page()->profile(), a->page()->profile());
}

int main(int argc, char **argv)
{
    // Qt needs this attribute set before the application object exists, which is one reason for a
    // handwritten main.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestApp::useProgramSettings();
    tst_WWebBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wwebbox.moc"
