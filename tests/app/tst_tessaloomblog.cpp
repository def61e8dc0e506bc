#include "blog/kblogmessages.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "spin.h"
#include "wirebytes.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

using namespace WireBytes;

// Alice, a whole client, keeps a blog file with a ticket for everyone and one for her
// group Family. Sam (in Family) and Tom (not), scripted on the wire, read it, comment it
// and hear of its changes; a kill in the middle of a burst of comments leaves a file
// that still reads.
class tst_TessaLoomBlog : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    qint64 mAliceId = 0;
    qint64 mSamId = 0;
    qint64 mTomId = 0;
    qint64 mFamily = 0;
    ClientProcess *mAlice = nullptr;
    ScriptedPeer mSam;
    ScriptedPeer mTom;
    QString mBlogFile;

    QByteArray logs() { return mClients.logs(); }

    // A scripted contact listening where the server says he is, with the key it gave him.
    bool listenAs(ScriptedPeer &peer, const QString &name, const QString &password)
    {
        const QString key = ServerLauncher::keyOf(mServer.signInByHand(name, password, 0));
        if (key.isEmpty())
            return false;
        const quint16 port = peer.listen(key);
        return port && ServerLauncher::keyOf(mServer.signInByHand(name, password, port)) == key;
    }

    // Alice dials him; he answers her greeting and she asks for his blog's summary.
    bool answerAlice(ScriptedPeer &peer, qint64 id)
    {
        if (peer.waitFor(257, TestWait::ceiling()).isEmpty())
            return false;
        TPeerProfile profile;
        profile.id = qint32(id);
        peer.send(ScriptedPeer::profileV3(profile));
        return !peer.waitFor(BlogSummaryRequest, TestWait::ceiling()).isEmpty();
    }

    // The blog messages he got from now until Alice answers a version request sent after
    // body.
    static QList<QByteArray> exchange(ScriptedPeer &peer, const QByteArray &body)
    {
        const qsizetype from = peer.received().size();
        const int answers = peer.countOf(1794);
        if (!body.isEmpty())
            peer.send(body);
        peer.send(i16(1793) + i32(0) + i32(0));
        if (!TestWait::spin([&] { return peer.countOf(1794) > answers; }, TestWait::ceiling()))
            return {QByteArray("no answer")};
        QList<QByteArray> got;
        for (qsizetype i = from; i < peer.received().size(); ++i) {
            const QByteArray &p = peer.received().at(i);
            if (ScriptedPeer::codeOf(p) == 1794)
                break;
            if (KBlogMessages::isBlogCode(ScriptedPeer::codeOf(p)))
                got.append(p);
        }
        return got;
    }

    static QList<QPair<qint16, qint32>> idsOf(const QList<QByteArray> &got)
    {
        QList<QPair<qint16, qint32>> out;
        for (const QByteArray &p : got) {
            const qint16 code = ScriptedPeer::codeOf(p);
            // A version right after the code, an id after the deleted flag.
            const qsizetype at = code == BlogVersion ? 2 : 6;
            out.append({code, p.size() >= at + 4 ? qFromLittleEndian<qint32>(p.constData() + at) : -1});
        }
        return out;
    }

    static QByteArray putComment(qint32 ticket, const QString &text)
    {
        // Whoever sends it claims to be Mallory.
        return i16(BlogPutComment) + i32(999) + utf16(QStringLiteral("Mallory")) + utcDate(2461100, 0) + i32(ticket)
            + utf16(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        mAliceId = mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        mSamId = mServer.addUserId(QStringLiteral("samuel"), QStringLiteral("sam-pass2"));
        mTomId = mServer.addUserId(QStringLiteral("thomas"), QStringLiteral("tom-pass3"));
        QVERIFY(mAliceId > 0 && mSamId > 0 && mTomId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("samuel")));
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("thomas")));
        QByteArray out;
        QCOMPARE(mServer.run({QStringLiteral("addgroup"), QStringLiteral("alice"), QStringLiteral("Family"),
                              QStringLiteral("samuel")},
                             &out),
                 0);
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral(" id (\\d+)")).match(QString::fromUtf8(out));
        QVERIFY2(id.hasMatch(), out.constData());
        mFamily = id.captured(1).toLongLong();
        QVERIFY(mServer.start());
        QVERIFY(listenAs(mSam, QStringLiteral("samuel"), QStringLiteral("sam-pass2")));
        QVERIFY(listenAs(mTom, QStringLiteral("thomas"), QStringLiteral("tom-pass3")));

        // Her blog where her client reads it: "blogs" of the application data folder.
        const QString blog =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<blog><version>2</version>"
                           "<blogticket><id>1</id><version>1</version><deleted>0</deleted>"
                           "<creationdate>2026-01-01T10:00:00</creationdate><title>Open to all</title>"
                           "<text>Hello</text><forall>1</forall></blogticket>"
                           "<blogticket><id>2</id><version>2</version><deleted>0</deleted>"
                           "<creationdate>2026-01-02T10:00:00</creationdate><title>Family only</title>"
                           "<text>Dinner</text><forall>0</forall><group>%1</group></blogticket></blog>")
                .arg(mFamily);
        QString why;
        mAlice = mClients.startRemembered(
            QStringLiteral("alice"), QStringLiteral("alice-pass1"), &why, [&](ClientProcess &client) {
                const QString folder = client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/blogs");
                mBlogFile = folder + QStringLiteral("/Blog_%1.xml").arg(mAliceId);
                QFile file(mBlogFile);
                return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(blog.toUtf8()) > 0;
            });
        QVERIFY2(mAlice, qPrintable(why));
        QVERIFY2(mAlice->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(answerAlice(mSam, mSamId), logs().constData());
        QVERIFY2(answerAlice(mTom, mTomId), logs().constData());
    }

    void cleanupTestCase() { mClients.killAll(); }

    void eachReadsWhatHeMaySee()
    {
        using L = QList<QPair<qint16, qint32>>;
        QCOMPARE(idsOf(exchange(mSam, i16(BlogChangesRequest) + i32(0))),
                 (L{{BlogTicket, 2}, {BlogTicket, 1}, {BlogVersion, 2}}));
        QCOMPARE(idsOf(exchange(mTom, i16(BlogChangesRequest) + i32(0))), (L{{BlogTicket, 1}, {BlogVersion, 2}}));
        // Tom asks for the family's ticket by its id: only the closing version comes.
        QCOMPARE(exchange(mTom, i16(BlogTicketsRequest) + i32(1) + i32(2)),
                 QList<QByteArray>{padded(i16(BlogVersion) + i32(0))});
    }

    void commentsUnderTheirOwnNames()
    {
        // Sam's comment: stored as his, and both hear that the blog changed once it is written.
        const int toldTom = mTom.countOf(BlogModified);
        int toldSam = mSam.countOf(BlogModified);
        exchange(mSam, putComment(2, QStringLiteral("Count me in")));
        QVERIFY2(TestWait::spin([&] { return mTom.countOf(BlogModified) > toldTom; }, TestWait::ceiling()),
                 logs().constData());
        QVERIFY2(TestWait::spin([&] { return mSam.countOf(BlogModified) > toldSam; }, TestWait::ceiling()),
                 logs().constData());
        const QList<QByteArray> comment = exchange(mSam, i16(BlogChangesRequest) + i32(2));
        QCOMPARE(comment.size(), 2);
        QCOMPARE(comment.first(),
                 padded(i16(BlogComment) + i32(0) + i32(3) + i32(2) + i32(3) + i32(qint32(mSamId))
                        + utf16(QStringLiteral("samuel")) + comment.first().mid(38, 9)
                        + utf16(QStringLiteral("Count me in"))));
        // Tom may not comment what he may not see: nothing changes, nobody is told.
        toldSam = mSam.countOf(BlogModified);
        QVERIFY(exchange(mTom, putComment(2, QStringLiteral("Let me in"))).isEmpty());
        QVERIFY(exchange(mSam, QByteArray()).isEmpty());
        QCOMPARE(mSam.countOf(BlogModified), toldSam);
        // On the ticket for all he may.
        const int toldTom2 = mTom.countOf(BlogModified);
        exchange(mTom, putComment(1, QStringLiteral("Hi")));
        QVERIFY2(TestWait::spin([&] { return mTom.countOf(BlogModified) > toldTom2; }, TestWait::ceiling()),
                 logs().constData());
        // Told late, so look at what is stored: his comment on the family's ticket is not.
        bool refusedStored = false;
        for (const QByteArray &p : exchange(mSam, i16(BlogChangesRequest) + i32(0)))
            refusedStored = refusedStored || p.contains(utf16(QStringLiteral("Let me in")));
        QVERIFY(!refusedStored);
    }

    void killedDuringABurstLeavesAFileThatReads()
    {
        const int before = mSam.countOf(BlogModified);
        for (int i = 0; i < 400; ++i)
            mSam.send(putComment(2, QStringLiteral("burst %1 ").arg(i).repeated(20)));
        QVERIFY2(TestWait::spin([&] { return mSam.countOf(BlogModified) >= before + 40; }, TestWait::ceiling()),
                 logs().constData());
        mAlice->process->kill();
        QVERIFY(mAlice->process->waitForFinished(TestWait::ceiling()));
        QFile file(mBlogFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&file));
        QCOMPARE(doc.documentElement().tagName(), QStringLiteral("blog"));
        // At least what was told before the kill is in it.
        QVERIFY(doc.documentElement().firstChildElement(QStringLiteral("version")).text().toInt() >= 4 + 40);
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomBlog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomblog.moc"
