// How the chat page draws a long history: a private history of about 1 MiB is written, the
// page shows its newest records, then "Load full history" is clicked. A thread posts a
// heartbeat to the GUI thread every few milliseconds; the program prints how late the
// heartbeats were while the whole history was drawn, and how long the drawing took.
// Not a test: its figures depend on the computer. Run it by hand from the build's bin/.
#include "chat/kchatmessage.h"
#include "heartbeat.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchattextedit.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace BenchHeartbeat;
constexpr qint64 kHistoryBytes = 1 << 20;

} // namespace

int main(int argc, char **argv)
{
    // A home of its own: the user's settings and data stay untouched.
    QTemporaryDir home;
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(folder, (home.path() + u'/' + QLatin1String(folder)).toUtf8());
    qputenv("QT_LOGGING_RULES", "tessaloom.*=false");
    KMain app(argc, argv);
    KNetwork *network = app.network();
    QDomDocument doc;
    doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>S</sid><me><id>1</id><name>alice</name></me>"
                                  "<groups/></answer>"));
    network->applyOpenAnswer(doc.documentElement());
    QDomDocument bobDoc;
    bobDoc.setContent(QStringLiteral("<accepteduser><id>2</id><name>bob</name></accepteduser>"));
    network->users()->createUser(bobDoc.documentElement());
    network->setState(KNetwork::Opened, 0);
    auto *bob = qobject_cast<KUserAccepted *>(network->users()->userById(2));
    KUserChat *chat = bob->chat();

    // A talk of lines of a few hundred characters, some formatted, until the file holds 1 MiB.
    const QString words = QStringLiteral(
        "the weaving club meets on thursday, bring the <b>spring patterns</b> and the <i>blue</i> yarn; ");
    int records = 0;
    while (QFileInfo(chat->historyPath()).size() < kHistoryBytes) {
        QString html = QStringLiteral("<p>Line %1: ").arg(records);
        for (int i = 0; i < 3; ++i)
            html += words;
        html += QStringLiteral("</p>");
        std::unique_ptr<KChatMessage> m(records % 2 ? KChatMessage::createFromUser(bob, html)
                                                    : KChatMessage::createOutgoing(network, {bob}, html));
        chat->appendToHistory(*m);
        ++records;
    }

    WChat page;
    page.resize(800, 600);
    page.show();
    page.setPath(QStringLiteral("chat://?/?/2:bob"));
    while (page.view()->queuedCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The file alone, read as the page reads it, for the share of the first stall.
    QElapsedTimer reading;
    reading.start();
    const QList<KChatMessage *> all = chat->completeHistory();
    const qint64 readMs = reading.elapsed();
    qDeleteAll(all);

    Heartbeat heartbeat(&page);
    QThread::msleep(50);
    QCoreApplication::processEvents();
    heartbeat.setRecording(true);
    QElapsedTimer drawing;
    drawing.start();
    emit page.view()->anchorClicked(QUrl(QStringLiteral("chat://localhost/readcompletehistory")));
    const qint64 queuedMs = drawing.elapsed();
    while (page.view()->queuedCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 drawnMs = drawing.elapsed();
    heartbeat.setRecording(false);
    const std::vector<double> lateness = heartbeat.lateness();

    QTextStream out(stdout);
    out << "chat history: " << records << " records, " << QFileInfo(chat->historyPath()).size() << " bytes\n";
    out << "reading the file alone: " << readMs << " ms\n";
    out << "\"Load full history\": read and queued in " << queuedMs << " ms, all drawn in " << drawnMs
        << " ms (goal: under 3000 ms)\n";
    out << "heartbeat lateness: longest " << QString::number(percentile(lateness, 1.0), 'f', 1)
        << " ms, 99th percentile " << QString::number(percentile(lateness, 0.99), 'f', 1) << " ms, median "
        << QString::number(percentile(lateness, 0.5), 'f', 1) << " ms over " << lateness.size()
        << " heartbeats (goal: none over 50 ms)\n";
    network->setState(KNetwork::Closed, 0);
    return 0;
}
