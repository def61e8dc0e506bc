/*
 * Drives a status bar widget by changing the network objects under it and reading back its labels,
 * menu, link and message. A fixture turns written XML into a signed-in network; the bar is built
 * on that network and must follow its user states, own status, transfer speeds, tunnel state and
 * chat alerts through signals alone. The fixture is declared before the bar in each test, so the
 * bar is destroyed first, while the network it watches still exists. Settings are wiped after each
 * test, because the status and the relay port are kept there.
 */
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "core/ktranslator.h"
#include "mainwindow/ui/wstatusbar.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "transfers/knetworktraffic.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "widgets/wlinkbutton.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <memory>

using TestWait::spin;

namespace {
// Differs from kMeDirect by the relayip element alone, so a message that shows with one and not
// with the other can be put down to the relay address.
const QString kMeRelayed = QStringLiteral(
    "<me><id>7</id><name>Alice</name><address><relayip>127.0.0.1</relayip><publicip>203.0.113.5</publicip>"
    "<port>3728</port><key>alice-key</key></address></me>");
const QString kMeDirect = QStringLiteral("<me><id>7</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                                         "<port>3728</port><key>alice-key</key></address></me>");

// A relay on loopback that accepts every tunnel's hello at once.
class AcceptingRelay : public QObject
{
public:
    AcceptingRelay()
    {
        // One newConnection signal can stand for several waiting connections, hence the loop. A
        // newer connection replaces the one kept, so socket is the latest tunnel.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                delete socket;
                socket = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    buffer += s->readAll();
                    while (buffer.size() >= 2) {
                        // A frame starts with a little-endian 16-bit length that counts its own
                        // two bytes. A total of 6 means 4 bytes of body from offset 2, after which
                        // 6 bytes leave the buffer and the next frame is looked at.
                        const quint16 total = qFromLittleEndian<quint16>(buffer.constData());
                        // A length under 2 cannot even cover its own field, and a 0 would remove
                        // nothing and keep the loop turning for ever. A frame still incomplete
                        // stays in the buffer until readyRead comes with the rest.
                        if (total < 2 || buffer.size() < total)
                            return;
                        const QByteArray body = buffer.mid(2, total - 2);
                        buffer.remove(0, total);
                        if (body.startsWith(WireBytes::u16(KNetworkTunnel::Hello))) {
                            const QByteArray p = WireBytes::padded(WireBytes::u16(KNetworkTunnel::TunnelAccepted));
                            // The padded answer is framed by the same rule, so its length field is
                            // the payload's size plus 2.
                            s->write(WireBytes::u16(quint16(p.size() + 2)) + p);
                        }
                    }
                });
            }
        });
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    }
    // The socket is a child of the server's. Deleting it here, before the members go, takes it out
    // of the server's children, so it is not deleted twice, and its handler cannot run once the
    // buffer is gone.
    ~AcceptingRelay() override { delete socket; }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
};
} // namespace

// The status bar over a signed-in network made from a written answer.
class tst_WStatusBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    // Settings outlive a test within the process: a status or a relay port left by one would be
    // read by the next.
    void cleanup() { QSettings().clear(); }
    void connectedContactsText();
    void presenceMenuSetsAndShowsMyStatus();
    void speedsShowWhatTheTransfersReport();
    void relayTextsOnlyWithARelayAddress();
    void unreadLinkPrefersThePrivateChat();
};

void tst_WStatusBar::connectedContactsText()
{
    UsersFixture fix(kMeDirect, QString());
    KUserList *users = fix.network()->users();
    for (int id : {11, 12, 13})
        users->createUser(
            fix.element(QStringLiteral("<accepteduser><id>%1</id><name>c%1</name></accepteduser>").arg(id)));
    WStatusBar bar(fix.network());
    QCOMPARE(bar.usersLabel()->text(), QStringLiteral("No user connected"));
    const QStringList expected{QStringLiteral("1 connected user"), QStringLiteral("2 connected users"),
                               QStringLiteral("3 connected users")};
    for (int i = 0; i < 3; ++i) {
        // Contacts 11, 12 and 13 connect in turn, and the label is read after each step: the
        // singular form at one, the plural from two on. The bar is not rebuilt, so the text can
        // come only from the state change.
        qobject_cast<KUserAccepted *>(users->userById(11 + i))->setState(StateConnected, 0);
        QCOMPARE(bar.usersLabel()->text(), expected.at(i));
    }
    // The count must go down too: with 12 gone, 11 and 13 are left.
    qobject_cast<KUserAccepted *>(users->userById(12))->setState(StateUnconnected, 0);
    QCOMPARE(bar.usersLabel()->text(), QStringLiteral("2 connected users"));
}

void tst_WStatusBar::presenceMenuSetsAndShowsMyStatus()
{
    UsersFixture fix(kMeDirect, QString());
    KUserMe *me = fix.network()->me();
    QVERIFY(me);
    WStatusBar bar(fix.network());
    QStringList texts;
    QList<int> values;
    for (QAction *entry : bar.statusGroup()->actions()) {
        texts << entry->text();
        values << entry->data().toInt();
        QVERIFY(entry->isCheckable());
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("Available"), QStringLiteral("Away"), QStringLiteral("Busy")}));
    // The menu's order is not the order of the values: Away is 2 and stands before Busy, which is
    // 1. Code that took an entry's position for its status would mix up the two.
    QCOMPARE(values, (QList<int>{0, 2, 1}));
    QVERIFY(bar.statusGroup()->isExclusive());
    QCOMPARE(bar.statusButton()->menu()->actions(), bar.statusGroup()->actions());
    QCOMPARE(bar.statusButton()->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(bar.statusButton()->text(), QStringLiteral("Available"));
    QVERIFY(bar.statusGroup()->actions().at(0)->isChecked());

    // Triggering the entry goes the way of a click: the status changes, is marked as set by hand,
    // is stored under the settings key, and comes back to the button's text and the check mark.
    bar.statusGroup()->actions().at(1)->trigger();
    QCOMPARE(me->status(), int(StatusAway));
    QVERIFY(me->isStatusByHand());
    QCOMPARE(bar.statusButton()->text(), QStringLiteral("Away"));
    QVERIFY(bar.statusGroup()->actions().at(1)->isChecked());
    QCOMPARE(fix.network()->settings()->value(QLatin1String(KUserMe::StatusKey)).toInt(), int(StatusAway));

    // A change that does not come from the menu (idleness, the next sign-in) shows too.
    me->setStatus(StatusBusy);
    QCOMPARE(bar.statusButton()->text(), QStringLiteral("Busy"));
    QVERIFY(bar.statusGroup()->actions().at(2)->isChecked());
    QVERIFY(!bar.statusGroup()->actions().at(1)->isChecked());
}

void tst_WStatusBar::speedsShowWhatTheTransfersReport()
{
    UsersFixture fix(kMeDirect, QString());
    WStatusBar bar(fix.network());
    QCOMPARE(bar.downloadSpeedLabel()->text(), KTranslator::formatSpeed(0));
    // The signal is sent by hand, without a transfer. The two speeds differ, so labels wired the
    // wrong way round would be seen.
    emit fix.network()->traffic()->trafficSpeedChanged(12.5, 2048);
    QCOMPARE(bar.downloadSpeedLabel()->text(), KTranslator::formatSpeed(12.5));
    QCOMPARE(bar.uploadSpeedLabel()->text(), KTranslator::formatSpeed(2048));
    // If both speeds were formatted to the same text, the two comparisons above could not tell the
    // labels apart.
    QVERIFY(bar.uploadSpeedLabel()->text() != bar.downloadSpeedLabel()->text());
}

void tst_WStatusBar::relayTextsOnlyWithARelayAddress()
{
    KNetworkTunnel::timeouts() = TTunnelTimeouts{2000, 100000, 100000};
    AcceptingRelay relay;
    QVERIFY(relay.server.isListening());
    // The relay listens on a port the system chose, so the setting has to be written before the
    // networks below are opened, or their tunnel would look elsewhere.
    QSettings().setValue(QStringLiteral("Network/TunnelPort"), relay.server.serverPort());
    {
        // Reached directly: whatever the tunnel says, no relay text.
        UsersFixture direct(kMeDirect, QString());
        WStatusBar bar(direct.network());
        // Counting the changes also catches a message shown and cleared again, which the final
        // text alone would hide.
        QSignalSpy messages(&bar, &QStatusBar::messageChanged);
        emit direct.network()->tunnel()->stateChanged();
        direct.network()->setState(KNetwork::Opened);
        QCoreApplication::processEvents();
        QCOMPARE(messages.size(), 0);
        QVERIFY(bar.currentMessage().isEmpty());
    }
    UsersFixture fix(kMeRelayed, QString());
    WStatusBar bar(fix.network());
    QSignalSpy messages(&bar, &QStatusBar::messageChanged);
    fix.network()->setState(KNetwork::Opened);
    QCOMPARE(bar.currentMessage(), QStringLiteral("Connecting to Pathmere..."));
    // Given while the bar was hidden, the message still covers the items once shown.
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(!bar.statusButton()->isVisible());
    QVERIFY(!bar.usersLabel()->isVisible());
    QVERIFY(spin([&] { return fix.network()->tunnel()->state() == KNetworkTunnel::Accepted; }));
    // The first message recorded is the connecting text; by now the accepted tunnel has cleared
    // it, and the status bar shows its items again.
    QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Connecting to Pathmere..."));
    QVERIFY(bar.currentMessage().isEmpty());
    QVERIFY(bar.statusButton()->isVisible());

    // Cutting the relay's end at once makes the tunnel lose its connection, which the bar must
    // report as a retry. The socket is there, since the tunnel was accepted through it.
    relay.socket->abort();
    QVERIFY(spin([&] { return fix.network()->tunnel()->state() == KNetworkTunnel::Unconnected; }));
    QCOMPARE(bar.currentMessage(), QStringLiteral("Pathmere connection retry scheduled"));
    fix.network()->setState(KNetwork::Closed);
}

void tst_WStatusBar::unreadLinkPrefersThePrivateChat()
{
    UsersFixture fix(kMeDirect, QString());
    TestMainServices app(fix.network());
    QTemporaryDir disk;
    app.dataDir = disk.path();
    WStatusBar bar(fix.network());
    bar.show();
    KNetworkChat *chat = fix.network()->chat();
    QVERIFY(bar.unreadLink()->isHidden());
    QCOMPARE(bar.unreadTarget(), -1);

    emit chat->messReceivedForVisualAlert(CHAT_PUBLIC);
    // The target goes to the private chat at the next signal, yet the public one stays remembered:
    // once the private messages are read further down, the target falls back to it.
    QCOMPARE(bar.unreadTarget(), int(CHAT_PUBLIC));
    emit chat->messReceivedForVisualAlert(CHAT_PRIVATE);
    QCOMPARE(bar.unreadTarget(), int(CHAT_PRIVATE));
    QVERIFY(bar.unreadLink()->isVisible());
    QCOMPARE(bar.unreadLink()->text(), QStringLiteral("Unread message(s)"));

    // The link opens the private chat first (Bob's, who wrote).
    fix.network()->users()->createUser(
        fix.element(QStringLiteral("<accepteduser><id>2</id><name>Bob</name></accepteduser>")));
    chat->networkOpened();
    auto *bob = qobject_cast<KUserAccepted *>(fix.network()->users()->userById(2));
    bob->chat()->receiveMessage(KChatMessage::createFromUser(bob, QStringLiteral("hi")));
    QSignalSpy paths(chat, &KNetworkChat::pathRequested);
    bar.unreadLink()->click();
    QCOMPARE(paths.size(), 1);
    QVERIFY2(paths.at(0).at(0).toString().endsWith(QStringLiteral("/?/2:Bob")),
             qPrintable(paths.at(0).at(0).toString()));

    emit chat->allMessRead(CHAT_PRIVATE);
    QCOMPARE(bar.unreadTarget(), int(CHAT_PUBLIC));
    QVERIFY(bar.unreadLink()->isVisible());
    bar.unreadLink()->click();
    QCOMPARE(paths.size(), 2);
    QVERIFY2(paths.at(1).at(0).toString().startsWith(QStringLiteral("chat://-1:")),
             qPrintable(paths.at(1).at(0).toString()));
    QCOMPARE(paths.at(1).at(0).toString().indexOf(u'/', 8), -1);
    emit chat->allMessRead(CHAT_PUBLIC);
    QCOMPARE(bar.unreadTarget(), -1);
    QVERIFY(bar.unreadLink()->isHidden());
    QVERIFY(bar.unreadLink()->text().isEmpty());
}

QTEST_MAIN(tst_WStatusBar)
#include "tst_wstatusbar.moc"
