// Pictures in chat, each figure beside a reference measured in the same run:
// - one character typed into a chat input of 10,000 characters holding 500 pictures (the
//   edit, the layout, the shortcut check and the paint that follow): goal under 1 ms, beside
//   a plain QTextEdit holding the same text and pictures; once as one paragraph (a message
//   typed without a line break), once in paragraphs of 100 characters. Qt lays out the
//   whole paragraph that a key changes, so the first shows what that costs;
// - a 200 KiB picture fetched from a contact over loopback (0x901, then 0x902 chunks
//   between two signed-in networks' image caches over a real connection, until the
//   picture is checked and stored): goal under 1 s, beside the same bytes written at once
//   over a bare loopback socket pair.
#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ktextdocument.h"
#include "chat/ui/wchattextedit.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "peerhandover.h"
#include "testimages.h"
#include "testmainservices.h"
#include "twopeers.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr quint32 kInstall = 7;
constexpr int kCharacters = 10000;
constexpr int kPictures = 500;
constexpr qint64 kPictureBytes = 200 * 1024;
constexpr int kFetches = 20;

using TwoPeers::person;
using TwoPeers::signIn;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Median milliseconds per paragraph length.
QMap<qint64, double> gTypingMs;
QMap<qint64, double> gPlainTypingMs;
double gFetchMs = -1;
double gBareMs = -1;

// What the logic asks of the application object, one for the run: its data folder and
// the network it calls current.
TestMainServices &services()
{
    static QTemporaryDir data;
    static TestMainServices app;
    app.dataDir = data.path();
    app.install = kInstall;
    return app;
}

// Alice signed in, her chat's shortcuts read, five built-in smileys and five pictures of
// her own to put into her input.
struct Alice
{
    Alice()
    {
        network = signIn(1, QStringLiteral("Alice"), QStringLiteral("alice-key"),
                         person("accepteduser", 2, QStringLiteral("Bob"), QStringLiteral("bob-key"), 3728));
        services().net = network.get();
        network->chat()->networkOpened();
        const KChatShortcuts *shortcuts = network->chat()->shortcuts();
        const QMap<QString, QString> smileys = shortcuts->pictureMap();
        for (auto it = smileys.cbegin(); it != smileys.cend() && names.size() < 5; ++it) {
            if (names.contains(it.value()))
                continue;
            names << it.value();
            sizes << shortcuts->sizeOfSequence(it.key());
            images << QImage(it.value());
        }
        for (int i = 0; i < 5; ++i) {
            const QImage image = TestImages::noise(QSize(24, 20), quint32(i + 1));
            QSize size;
            names << network->cache()->addRessourceFromImage(image, &size);
            sizes << size;
            images << image;
        }
    }
    std::unique_ptr<KNetwork> network;
    QStringList names;
    QList<QSize> sizes;
    QList<QImage> images;
};

std::unique_ptr<Alice> gAlice;

Alice &alice()
{
    if (!gAlice)
        gAlice = std::make_unique<Alice>();
    return *gAlice;
}

// 10,000 characters, every 20th a picture (built-in smileys and pictures of mine by
// turns), in paragraphs of `paragraph` characters (the last of each its break); one
// paragraph when it is 10,000, as the chat input holds a message typed without a line
// break.
void fill(QTextEdit &edit, const QStringList &names, const QList<QSize> &sizes, int paragraph)
{
    QTextCursor cursor(edit.document());
    const QString words = QStringLiteral("holiday pictures ok ");
    QString run;
    int picture = 0;
    for (int at = 0; at < kCharacters; ++at) {
        const bool brk = paragraph < kCharacters && at % paragraph == paragraph - 1;
        if (!brk && at % 20 != 10) {
            run += words.at(at % words.size());
            continue;
        }
        cursor.insertText(run);
        run.clear();
        if (brk) {
            cursor.insertBlock();
            continue;
        }
        const int n = picture++ % int(names.size());
        QTextImageFormat image;
        image.setName(names.at(n));
        image.setWidth(sizes.at(n).width());
        image.setHeight(sizes.at(n).height());
        cursor.insertImage(image);
    }
    cursor.insertText(run);
}

void key(QWidget *widget, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Types one letter in the middle of the text and lets everything it sets off run (the
// shortcut check and the repaint), then takes it back untimed.
void typeInto(benchmark::State &state, QTextEdit &edit, QMap<qint64, double> &figures)
{
    edit.resize(600, 300);
    edit.show();
    settle();
    int pictures = 0;
    const QString text = edit.toPlainText();
    for (QChar c : text)
        pictures += c == QChar::ObjectReplacementCharacter ? 1 : 0;
    if (text.size() != kCharacters || pictures != kPictures) {
        state.SkipWithError("the input is not as meant");
        return;
    }
    QTextCursor cursor(edit.document());
    cursor.setPosition(kCharacters / 2 + 3);
    edit.setTextCursor(cursor);
    edit.setFocus();
    settle();
    QList<double> times;
    QList<double> editTimes;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        key(&edit, Qt::Key_A, QStringLiteral("a"));
        const qint64 edited = timer.nsecsElapsed();
        QCoreApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        times << ms;
        editTimes << double(edited) / 1e6;
        key(&edit, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
    }
    if (edit.toPlainText() != text) {
        state.SkipWithError("the text changed");
        return;
    }
    std::sort(times.begin(), times.end());
    std::sort(editTimes.begin(), editTimes.end());
    figures[state.range(0)] = times.value(times.size() / 2);
    state.counters["median_ms"] = times.value(times.size() / 2);
    // The key's own handling (the edit and its layout); the rest is what follows it.
    state.counters["key_ms"] = editTimes.value(editTimes.size() / 2);
    state.counters["max_ms"] = times.value(times.size() - 1);
}

void BM_KeystrokeAmong500Pictures(benchmark::State &state)
{
    WChatTextEdit edit(false);
    if (!qobject_cast<KTextDocument *>(edit.document()) || alice().names.size() != 10) {
        state.SkipWithError("not the chat document or its pictures");
        return;
    }
    fill(edit, alice().names, alice().sizes, int(state.range(0)));
    typeInto(state, edit, gTypingMs);
}

// The reference: a plain editor with the same text, the same pictures given to its document.
void BM_KeystrokeAmong500Pictures_PlainEdit(benchmark::State &state)
{
    QTextEdit edit;
    for (int i = 0; i < alice().names.size(); ++i) {
        if (alice().images.at(i).isNull()) {
            state.SkipWithError("a picture is missing");
            return;
        }
        edit.document()->addResource(QTextDocument::ImageResource, QUrl(alice().names.at(i)), alice().images.at(i));
    }
    fill(edit, alice().names, alice().sizes, int(state.range(0)));
    typeInto(state, edit, gPlainTypingMs);
}

// Carol serves pictures of hers to Dave; both signed in, connected over loopback.
struct Fetch
{
    Fetch()
    {
        carolNet = signIn(11, QStringLiteral("Carol"), QStringLiteral("carol-key"),
                          person("accepteduser", 12, QStringLiteral("Dave"), QStringLiteral("dave-key"), 3728));
        handOver = std::make_unique<PeerHandOver>(carolNet.get(), QStringLiteral("carol-key"));
        daveNet =
            signIn(12, QStringLiteral("Dave"), QStringLiteral("dave-key"),
                   person("accepteduser", 11, QStringLiteral("Carol"), QStringLiteral("carol-key"), handOver->port()));
        picture = TestImages::padPng(TestImages::encode(TestImages::noise(QSize(200, 200), 3), "PNG"), kPictureBytes);
        const QString folder = carolNet->cache()->folder();
        for (int n = 1; n <= kFetches; ++n) {
            QFile file(folder + QStringLiteral("/stil_%1_11_%2.png").arg(kInstall).arg(n));
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size();
        }
        auto *carol = qobject_cast<KUserAccepted *>(daveNet->users()->userById(11));
        ok = ok && carol && picture.size() == kPictureBytes;
        if (!ok)
            return;
        carol->connectToUser();
        QElapsedTimer wait;
        wait.start();
        while (!carol->isConnected() && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ok = carol->isConnected();
    }
    std::unique_ptr<KNetwork> carolNet;
    std::unique_ptr<PeerHandOver> handOver;
    std::unique_ptr<KNetwork> daveNet;
    QByteArray picture;
    bool ok = true;
};

void BM_Fetch200KiBPicture(benchmark::State &state)
{
    Fetch fetch;
    if (!fetch.ok) {
        state.SkipWithError("the two networks did not connect");
        return;
    }
    KNetworkCache *cache = fetch.daveNet->cache();
    QList<double> times;
    int n = 0;
    QString stored;
    QObject::connect(cache, &KNetworkCache::ressourceModified, cache,
                     [&stored](const QString &name) { stored = name; });
    for (auto _ : state) {
        const QString name = QStringLiteral("/ressources/stil_%1_11_%2.png").arg(kInstall).arg(++n);
        QElapsedTimer timer;
        timer.start();
        // Asked of Carol; here when the cache tells that it stored it.
        cache->ressource(name);
        while (stored != name && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        times << ms;
        if (cache->ressource(name) != fetch.picture) {
            state.SkipWithError("not the picture");
            return;
        }
    }
    std::sort(times.begin(), times.end());
    gFetchMs = times.value(times.size() / 2);
    state.counters["median_ms"] = gFetchMs;
    state.counters["max_ms"] = times.value(times.size() - 1);
}

// The reference: the same bytes written at once from one loopback socket to another.
void BM_Fetch200KiBPicture_BareSocket(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket writer;
    writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!writer.waitForConnected(5000) || !server.waitForNewConnection(5000)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::unique_ptr<QTcpSocket> reader(server.nextPendingConnection());
    const QByteArray bytes(kPictureBytes, 'p');
    QList<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        writer.write(bytes);
        qint64 read = 0;
        while (read < kPictureBytes && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            read += reader->readAll().size();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        times << ms;
    }
    std::sort(times.begin(), times.end());
    gBareMs = times.value(times.size() / 2);
    state.counters["median_ms"] = gBareMs;
}

BENCHMARK(BM_KeystrokeAmong500Pictures)
    ->Arg(kCharacters)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);
BENCHMARK(BM_KeystrokeAmong500Pictures_PlainEdit)
    ->Arg(kCharacters)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);
BENCHMARK(BM_Fetch200KiBPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFetches);
BENCHMARK(BM_Fetch200KiBPicture_BareSocket)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFetches);

const char *verdict(double figure, double goal)
{
    return figure < 0 ? "not measured" : (figure < goal ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of the run's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TessaLoomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_pictures"));
    services();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    services().net = nullptr;
    gAlice.reset();
    for (qint64 paragraph : {qint64(kCharacters), qint64(100)}) {
        const double ms = gTypingMs.value(paragraph, -1);
        std::printf("keystroke among 500 pictures, %s: %.3f ms median (plain QTextEdit %.3f ms; goal under 1 ms: %s)\n",
                    paragraph == kCharacters ? "one paragraph of 10,000" : "paragraphs of 100", ms,
                    gPlainTypingMs.value(paragraph, -1), verdict(ms, 1.0));
    }
    std::printf("200 KiB picture from a contact: %.1f ms median (bare socket %.2f ms; goal under 1000 ms: %s)\n",
                gFetchMs, gBareMs, verdict(gFetchMs, 1000.0));
    return 0;
}
