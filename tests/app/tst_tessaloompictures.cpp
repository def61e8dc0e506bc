#include "appnetwork.h"
#include "chat/kchat.h"
#include "chat/kchatmessage.h"
#include "chat/kuserchat.h"
#include "chat/ktextdocument.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchattextedit.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "testimages.h"
#include "users/kuseraccepted.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Alice, signed in in this process, and Bob, a whole client as a process, are contacts on
// the stand-in. Bob holds a picture of his own in his "ressources" folder, and a file
// named as a picture of another installation of his. A line from Bob naming his picture
// makes Alice's chat view ask him for it: it comes over their connection and is kept
// byte-equal in Alice's own folder. The name of the other installation is answered as not
// available although the file lies in his folder.
class tst_TessaLoomPictures : public QObject
{
    Q_OBJECT

    static constexpr quint32 kBobsInstall = 424242;
    static constexpr quint32 kOtherInstall = 424243;

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    ClientProcess *mBob = nullptr;
    int mAliceId = 0;
    int mBobId = 0;
    QByteArray mPicture;
    std::unique_ptr<WChat> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    static KNetworkCache *cache() { return network()->cache(); }
    QByteArray logs() { return mClients.logs(); }
    KUserAccepted *bob() const { return AppNetwork::contact(mBobId); }
    QString bobsName(quint32 install) const
    {
        return QStringLiteral("/ressources/stil_%1_%2_1.png").arg(install).arg(mBobId);
    }
    KTextDocument *viewDocument() const { return qobject_cast<KTextDocument *>(mPage->view()->document()); }
    QImage shown(const QString &name) const
    {
        return viewDocument()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    }
    // What Alice's cache keeps of a name on disk.
    static QByteArray kept(const QString &name)
    {
        QFile file(cache()->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList namesIn(const QSignalSpy &spy)
    {
        QStringList names;
        for (const QList<QVariant> &call : spy)
            names << call.first().toString();
        return names;
    }
    // A line from Bob as his chat brings it, on the chat page open with him.
    void lineFromBob(const QString &html)
    {
        if (!mPage) {
            mPage = std::make_unique<WChat>();
            mPage->resize(600, 400);
            mPage->show();
            mPage->setPath(QStringLiteral("chat://?/?/%1:bob").arg(mBobId));
        }
        QCOMPARE(mPage->currentChat(), static_cast<KChat *>(bob()->chat()));
        bob()->chat()->receiveMessage(KChatMessage::createFromUser(bob(), html));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        mAliceId = int(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")));
        mBobId = int(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")));
        QVERIFY(mAliceId > 0 && mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        // Several chunks' worth, so that the answer comes in pieces.
        mPicture = TestImages::encode(TestImages::noise(QSize(64, 48), 5), "PNG");
        QVERIFY(mPicture.size() > 2 * KNetworkCache::ChunkSize);
        QString why;
        mBob = mClients.startRemembered(
            QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why, [this](ClientProcess &client) {
                {
                    QSettings settings(client.settingsFile(), QSettings::IniFormat);
                    settings.setValue(QStringLiteral("InstallId"), kBobsInstall);
                    settings.sync();
                }
                const QString folder =
                    client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/ressources").arg(mBobId);
                if (!QDir().mkpath(folder))
                    return false;
                // His own picture, and the same bytes under the name of another installation.
                for (quint32 install : {kBobsInstall, kOtherInstall}) {
                    QFile file(folder + bobsName(install).mid(11));
                    if (!file.open(QIODevice::WriteOnly) || file.write(mPicture) != mPicture.size())
                        return false;
                }
                return true;
            });
        QVERIFY2(mBob, qPrintable(why));
        SignedInHere::useServer(mServer);
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(mBob->readLog().contains(QByteArray("install id " + QByteArray::number(kBobsInstall))),
                 logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
        QVERIFY(bob() && cache());
        QTRY_VERIFY_WITH_TIMEOUT(bob()->isConnected(), TestWait::ceiling());
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(SignedInHere::close());
        // Bob ends cleanly after serving: a sanitizer report fails here.
        QVERIFY(mBob->quit());
        mClients.killAll();
    }

    // The view shows the line, asks Bob for his picture, and draws it once it is here,
    // byte-equal on Alice's disk.
    void contactsPictureFetchedIntoTheView()
    {
        const QString name = bobsName(kBobsInstall);
        QVERIFY(!QFile::exists(cache()->filePath(name)));
        QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
        lineFromBob(QStringLiteral("<p>look <img src=\"%1\"> here</p>").arg(name));
        QVERIFY(TestWait::spin([&] { return !viewDocument()->positions(name).isEmpty(); }, TestWait::ceiling()));
        QVERIFY(mPage->view()->toPlainText().contains(QStringLiteral("look")));
        // Not here: asked of Bob, whose chunks end in Alice's folder.
        QVERIFY2(TestWait::spin([&] { return QFile::exists(cache()->filePath(name)); }, TestWait::ceiling()),
                 logs().constData());
        QCOMPARE(kept(name), mPicture);
        QCOMPARE(cache()->ressource(name), mPicture);
        QCOMPARE(namesIn(modified), QStringList{name});
        // Drawn at its size.
        QVERIFY(TestWait::spin([&] { return shown(name).size() == QSize(64, 48); }, TestWait::ceiling()));
        const TRessourceQueue *queue = cache()->queue(mBobId);
        QVERIFY(queue && queue->requested.isEmpty());
    }

    // A name of Bob's other installation: he has the file, yet answers that it is not
    // available; Alice keeps an empty entry and the line its grey pixel.
    void otherInstallationAnsweredUnavailable()
    {
        const QString name = bobsName(kOtherInstall);
        QSignalSpy modified(cache(), &KNetworkCache::ressourceModified);
        lineFromBob(QStringLiteral("<p>and <img src=\"%1\"></p>").arg(name));
        QVERIFY2(TestWait::spin([&] { return !modified.isEmpty(); }, TestWait::ceiling()), logs().constData());
        QCOMPARE(namesIn(modified), QStringList{name});
        QVERIFY(cache()->isInMemory(name));
        QCOMPARE(cache()->ressource(name), QByteArray());
        QVERIFY(QFile::exists(cache()->filePath(name)));
        QCOMPARE(kept(name), QByteArray(""));
        QCOMPARE(shown(name).size(), QSize(1, 1));
        QVERIFY(cache()->queue(mBobId)->requested.isEmpty());
        // The first picture is still drawn.
        QCOMPARE(shown(bobsName(kBobsInstall)).size(), QSize(64, 48));
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloompictures.moc"
