// How late the GUI thread answers while a user works in the main window. A thread posts a
// heartbeat to the GUI thread every few milliseconds; the program signs in from a written
// answer (300 contacts in 12 groups, a few of them connected through scripted peers on
// loopback), shows the window and drives it: every tab of me, a contact, a group and each
// fixed set, back and forward, typing in the search field, display and sort changes, and
// resizes. It prints how late the heartbeats were, the window's construction apart.
// Not a test: its figures depend on the computer. Run it by hand from build/bench/bin.
#include "kapplinks.h"
#include "heartbeat.h"
#include "widgets/webengineasan.h"
#include "scriptedpeer.h"

#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "network/knetwork.h"
#include "users/kuserlist.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace BenchHeartbeat;

constexpr int kContacts = 300;
constexpr int kGroups = 12;
constexpr int kConnected = 4;
// Time given to the event loop after each step, so that queued work runs and is measured.
constexpr int kSettleMs = 40;

const QString kMyAddress = QStringLiteral("<address><publicip>203.0.113.5</publicip><privateip>192.168.1.10"
                                          "</privateip><port>3728</port><key>key-1</key></address>");

QString contactName(int id)
{
    return QStringLiteral("user%1").arg(id, 3, 10, QLatin1Char('0'));
}

void settle(int ms = kSettleMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QDomElement parse(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

} // namespace

int main(int argc, char **argv)
{
    // A home of its own: the user's settings and data stay untouched.
    QTemporaryDir home;
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(folder, (home.path() + u'/' + QLatin1String(folder)).toUtf8());
    qputenv("QT_LOGGING_RULES", "tessaloom.*=false");
    KMain app(argc, argv);
    KAppLinks::install(&app);
    KNetwork *network = app.network();
    QSettings().setValue(QStringLiteral("Network/UPnP"), false);
    // The profile pages load from the command server: a closed loopback port, so they fail
    // at once and nothing leaves the machine.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:9"));

    // The contacts that connect are scripted peers listening on loopback; they answer the
    // greeting with their profile. The others have no address and wait unconnected.
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    QString users;
    for (int i = 0; i < kContacts; ++i) {
        const int id = 100 + i;
        QString address;
        if (i < kConnected) {
            auto peer = std::make_unique<ScriptedPeer>();
            const QString key = QStringLiteral("key-%1").arg(id);
            const quint16 port = peer->listen(key);
            ScriptedPeer *raw = peer.get();
            QObject::connect(raw, &ScriptedPeer::messageReceived, raw, [raw, id, key](qint16 code) {
                if (code != 257)
                    return;
                TPeerProfile profile;
                profile.id = id;
                profile.publicIp = QStringLiteral("203.0.113.5");
                profile.privateIp = QStringLiteral("127.0.0.1");
                profile.key = key;
                raw->send(ScriptedPeer::profileV3(profile));
            });
            peers.push_back(std::move(peer));
            address = QStringLiteral("<address><publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip>"
                                     "<port>%1</port><key>%2</key></address>")
                          .arg(port)
                          .arg(key);
        }
        users += QStringLiteral("<accepteduser><id>%1</id><name>%2</name><group>%3</group>%4</accepteduser>")
                     .arg(id)
                     .arg(contactName(id))
                     .arg(1 + i % kGroups)
                     .arg(address);
    }
    QString groups = QStringLiteral("<group><id>0</id><name></name></group>");
    for (int g = 1; g <= kGroups; ++g)
        groups += QStringLiteral("<group><id>%1</id><name>Group %1</name></group>").arg(g);

    Heartbeat heartbeat(&app);
    QElapsedTimer construction;
    construction.start();
    network->setState(KNetwork::Opening);
    QDomDocument answerDoc;
    network->applyOpenAnswer(parse(answerDoc,
                                   QStringLiteral("<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>me</name>%1"
                                                  "</me><groups>%2</groups></answer>")
                                       .arg(kMyAddress, groups)));
    QDomDocument usersDoc;
    const QDomElement list = parse(usersDoc, QStringLiteral("<users>%1</users>").arg(users));
    for (QDomElement u = list.firstChildElement(); !u.isNull(); u = u.nextSiblingElement())
        network->users()->createUser(u);
    network->sharedFoldersRead();
    WNetworkWindow *window = network->mainWindow();
    if (!window) {
        QTextStream(stderr) << "no main window\n";
        return 1;
    }
    window->resize(1100, 750);
    window->bringToFront();
    settle(10);
    const qint64 constructionMs = construction.elapsed();
    // The scripted contacts connect before the driving starts.
    QElapsedTimer wait;
    wait.start();
    int connected = 0;
    while (wait.elapsed() < 5000) {
        connected = 0;
        for (const auto &peer : peers)
            connected += peer->isConnected() ? 1 : 0;
        if (connected == kConnected)
            break;
        settle(20);
    }
    settle(200);

    // The steps, each followed by time for what it queued, with a name for the report.
    std::vector<std::function<void()>> steps;
    QStringList names;
    const QStringList pages{QStringLiteral("news"),    QStringLiteral("profile"),  QStringLiteral("users"),
                            QStringLiteral("folders"), QStringLiteral("traffics"), QStringLiteral("chat"),
                            QStringLiteral("blog")};
    const QStringList objects{QStringLiteral("?/?/1:Me"),
                              QStringLiteral("-1:All users/1:Group 1/100:User100"),
                              QStringLiteral("-1:All users/1:Group 1"),
                              QStringLiteral("-1:All users"),
                              QStringLiteral("-2:Unconnected users"),
                              QStringLiteral("-3:Banned users"),
                              QStringLiteral("-4:Received Invitations")};
    for (const QString &object : objects) {
        for (const QString &page : pages) {
            steps.push_back([window, page, object] { window->cdPath(page + QLatin1String("://") + object); });
            names << page + QLatin1String("://") + object;
        }
    }
    for (int i = 0; i < 12; ++i) {
        steps.push_back([window] { window->cdBack(); });
        names << QStringLiteral("back");
    }
    for (int i = 0; i < 12; ++i) {
        steps.push_back([window] { window->cdForward(); });
        names << QStringLiteral("forward");
    }
    // Typing in the My Network pane's search field, then clearing it letter by letter.
    QLineEdit *search = nullptr;
    if (QWidget *pane = window->splitter()->count() > 1 ? window->splitter()->widget(0) : nullptr)
        search = pane->findChild<QLineEdit *>();
    if (search) {
        const QString typed = QStringLiteral("user1");
        for (const QChar c : typed) {
            steps.push_back([search, c] { search->insert(QString(c)); });
            names << QStringLiteral("search typing ") + c;
        }
        for (int i = 0; i < typed.size(); ++i) {
            steps.push_back([search] { search->backspace(); });
            names << QStringLiteral("search backspace");
        }
    }
    // Every checkable entry of the pane's menus (display and sort), each in turn, twice.
    if (QWidget *pane = window->splitter()->count() > 1 ? window->splitter()->widget(0) : nullptr) {
        for (int round = 0; round < 2; ++round) {
            for (QMenu *menu : pane->findChildren<QMenu *>()) {
                for (QAction *action : menu->actions()) {
                    if (action->isCheckable() && action->isEnabled()) {
                        steps.push_back([action] { action->trigger(); });
                        names << QStringLiteral("menu: ") + action->text();
                    }
                }
            }
        }
    }
    for (const QSize &size : {QSize(800, 600), QSize(1300, 900), QSize(640, 480), QSize(1100, 750)}) {
        steps.push_back([window, size] { window->resize(size); });
        names << QStringLiteral("resize %1x%2").arg(size.width()).arg(size.height());
    }

    heartbeat.setRecording(true);
    QElapsedTimer driving;
    driving.start();
    // The heartbeats that came during each step and its settling, by their first index.
    std::vector<size_t> firstBeat;
    for (const auto &step : steps) {
        firstBeat.push_back(heartbeat.count());
        step();
        settle();
    }
    heartbeat.setRecording(false);
    const std::vector<double> lateness = heartbeat.lateness();
    firstBeat.push_back(lateness.size());
    std::vector<std::pair<double, QString>> worst;
    for (size_t i = 0; i < steps.size(); ++i) {
        double longest = 0;
        for (size_t b = firstBeat.at(i); b < firstBeat.at(i + 1); ++b)
            longest = std::max(longest, lateness.at(b));
        worst.emplace_back(longest, names.value(qsizetype(i)));
    }
    std::sort(worst.begin(), worst.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QTextStream out(stdout);
    out << "main window: " << kContacts << " contacts in " << kGroups << " groups, " << connected << " of "
        << kConnected << " scripted peers connected\n";
    out << "construction (sign-in to the window shown): " << constructionMs << " ms\n";
    out << "driving: " << steps.size() << " steps in " << driving.elapsed() << " ms, " << lateness.size()
        << " heartbeats every " << kHeartbeatMs << " ms\n";
    out << "heartbeat lateness: longest " << QString::number(percentile(lateness, 1.0), 'f', 1)
        << " ms, 99th percentile " << QString::number(percentile(lateness, 0.99), 'f', 1) << " ms, median "
        << QString::number(percentile(lateness, 0.5), 'f', 1) << " ms (goal: none over 50 ms)\n";
    out << "slowest steps:\n";
    for (size_t i = 0; i < std::min<size_t>(8, worst.size()); ++i)
        out << "  " << QString::number(worst.at(i).first, 'f', 1) << " ms  " << worst.at(i).second << '\n';
    network->abort(EServerCommandError::ABORTED);
    return 0;
}
