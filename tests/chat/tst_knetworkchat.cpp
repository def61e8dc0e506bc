#include "chat/knetworkchat.h"
#include "network/knetwork.h"
#include "usersfixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {
const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
}

// The chat manager of a fresh sign-in: its server-held message ids, their file across
// sign-ins, and its settings.
class TestKNetworkChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void takesOnlyChatElements_data();
    void takesOnlyChatElements();
    void idsToDeleteOutliveTheSignIn();
    void hostileIdsFileIsIgnored();
    void settingsDefaultsAndSaving();
};

void TestKNetworkChat::takesOnlyChatElements_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::newRow("held messages are remembered once")
        << QStringList{"<chatmessage><id>5</id></chatmessage>", "<chatmessage><id>9</id></chatmessage>",
                       "<chatmessage><id>5</id></chatmessage>"}
        << QList<bool>{true, true, true} << QList<qint32>{5, 9};
    QTest::newRow("not found drops the id")
        << QStringList{"<chatmessage><id>5</id></chatmessage>", "<chatmessagenotfound><id>5</id></chatmessagenotfound>",
                       "<chatmessagenotfound><id>8</id></chatmessagenotfound>"}
        << QList<bool>{true, true, true} << QList<qint32>{};
    QTest::newRow("a message without a number id is taken, nothing kept")
        << QStringList{"<chatmessage><id>x</id></chatmessage>", "<chatmessage/>"} << QList<bool>{true, true}
        << QList<qint32>{};
    QTest::newRow("other elements are not the chat's")
        << QStringList{"<accepteduser><id>5</id></accepteduser>", "<group><id>5</id></group>", "<chat/>"}
        << QList<bool>{false, false, false} << QList<qint32>{};
}

void TestKNetworkChat::takesOnlyChatElements()
{
    QFETCH(QStringList, elements);
    QFETCH(QList<bool>, taken);
    QFETCH(QList<qint32>, ids);
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    QVERIFY(chat);
    QList<bool> result;
    for (const QString &xml : elements)
        result << chat->handleServerElement(f.element(xml));
    QCOMPARE(result, taken);
    QCOMPARE(chat->idsToDelete(), ids);
}

void TestKNetworkChat::idsToDeleteOutliveTheSignIn()
{
    QString path;
    {
        UsersFixture f(kMe, QString());
        KNetworkChat *chat = f.network()->chat();
        path = chat->idsFilePath();
        QVERIFY(path.endsWith(QLatin1String("/servermessagestodelete1.dat")));
        chat->networkOpened();
        QVERIFY(QFileInfo(chat->chatFolder()).isDir());
        chat->handleServerElement(f.element(QStringLiteral("<chatmessage><id>7</id></chatmessage>")));
        chat->handleServerElement(f.element(QStringLiteral("<chatmessage><id>-2</id></chatmessage>")));
        chat->networkClosed();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A count, then each id, all big-endian 32-bit.
    QCOMPARE(file.readAll().toHex(),
             QByteArray("00000002"
                        "00000007"
                        "fffffffe"));
    file.close();

    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    chat->networkOpened();
    QCOMPARE(chat->idsToDelete(), (QList<qint32>{7, -2}));
    chat->handleServerElement(f.element(QStringLiteral("<chatmessagenotfound><id>7</id></chatmessagenotfound>")));
    chat->handleServerElement(f.element(QStringLiteral("<chatmessagenotfound><id>-2</id></chatmessagenotfound>")));
    chat->networkClosed();
    // Nothing left to delete: no file.
    QVERIFY(!QFile::exists(path));
}

void TestKNetworkChat::hostileIdsFileIsIgnored()
{
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    QDir().mkpath(QFileInfo(chat->idsFilePath()).path());
    QFile file(chat->idsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("ffffffff00000001"));
    file.close();
    chat->networkOpened();
    QVERIFY(chat->idsToDelete().isEmpty());
    // A short file keeps what it holds.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("000000030000000400000005"));
    file.close();
    chat->networkOpened();
    QCOMPARE(chat->idsToDelete(), (QList<qint32>{4, 5}));
    QFile::remove(chat->idsFilePath());
}

void TestKNetworkChat::settingsDefaultsAndSaving()
{
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    const TChatSettings defaults = chat->chatSettings();
    QCOMPARE(defaults.emoticons, 2);
    QVERIFY(defaults.publicSoundAlert && defaults.publicVisualAlert && defaults.privateSoundAlert
            && defaults.privateVisualAlert);
    TChatSettings changed = defaults;
    changed.emoticons = 0;
    changed.privateVisualAlert = false;
    chat->saveChatSettings(changed);
    // In the signed-in user's own group.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("1/Chat/Emoticons")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("1/Chat/Private/VisualAlert")).toBool(), false);

    UsersFixture again(kMe, QString());
    const TChatSettings read = again.network()->chat()->chatSettings();
    QCOMPARE(read.emoticons, 0);
    QCOMPARE(read.privateVisualAlert, false);
    QCOMPARE(read.publicSoundAlert, true);
    settings.remove(QStringLiteral("1/Chat"));
}

QTEST_MAIN(TestKNetworkChat)
#include "tst_knetworkchat.moc"
