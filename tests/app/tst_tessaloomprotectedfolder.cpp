#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/kitemroles.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "shares/kshareditemmodel.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "shares/ui/wfolders.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// Bob, a whole client as a process, shares Diary with a password; Alice, signed in in this
// process with the folders page, opens it. A wrong password keeps the folder refused (no
// empty listing stands for its content) and the next prompt says the password was wrong;
// the right one lists it.
class tst_TessaLoomProtectedFolder : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    QTemporaryDir mShared;
    qint64 mBobId = 0;
    ClientProcess *mBob = nullptr;
    std::unique_ptr<WFolders> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(network()->users()->userById(int(mBobId))); }
    QString bobsFolders() const { return QStringLiteral("folders://?/?/%1:bob").arg(mBobId); }
    KSharedItemModel *model() const { return qobject_cast<KSharedItemModel *>(mPage->view()->model()); }

    QStringList shownNames() const
    {
        QStringList names;
        QAbstractItemModel *rows = mPage->view()->view() ? mPage->view()->view()->model() : nullptr;
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            names << rows->index(row, 0).data(TextRole).toString();
        names.sort();
        return names;
    }

    // The prompt the browser shows now: open and not one already answered.
    WRequestPassword *openPrompt() const
    {
        const auto prompts = mPage->view()->findChildren<WRequestPassword *>(QString(), Qt::FindDirectChildrenOnly);
        for (WRequestPassword *prompt : prompts) {
            if (prompt->isVisible() && !prompt->isClosing())
                return prompt;
        }
        return nullptr;
    }

    static QString message(const WRequestPassword *prompt)
    {
        QString text;
        for (const QLabel *label : prompt->findChildren<QLabel *>()) {
            if (label->wordWrap())
                text += label->text();
        }
        return text;
    }

    bool defineBobsFolder(ClientProcess &client)
    {
        const QString definitions =
            client.root.path() + QStringLiteral("/XDG_DATA_HOME/Orvendal/TessaLoom/%1/sharedfolders").arg(mBobId);
        const QString source = mShared.path() + QStringLiteral("/Diary");
        QFile definition(definitions + QStringLiteral("/Diary.xml"));
        const QByteArray text =
            QStringLiteral("<sharedfolder><name>Diary</name><source>%1</source><access>3</access>"
                           "<password>open sesame</password><forallgroups>1</forallgroups></sharedfolder>")
                .arg(source.toHtmlEscaped())
                .toUtf8();
        QFile file(source + QStringLiteral("/monday.txt"));
        return QDir().mkpath(definitions) && QDir().mkpath(source) && definition.open(QIODevice::WriteOnly)
            && definition.write(text) == text.size() && file.open(QIODevice::WriteOnly) && file.write("rain") == 4;
    }

    // Types the password into the open prompt and accepts it; the next prompt, or null.
    WRequestPassword *answer(WRequestPassword *prompt, const QString &password, bool nextExpected)
    {
        QPointer<WRequestPassword> answered(prompt);
        prompt->saveBox()->setChecked(false);
        prompt->passwordEdit()->setText(password);
        prompt->acceptPassword();
        WRequestPassword *next = nullptr;
        TestWait::spin(
            [&] {
                next = openPrompt();
                return (next && next != answered) || (!nextExpected && !answered && !model()->isProtected());
            },
            TestWait::ceiling());
        return next != answered ? next : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mShared.isValid());
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        mBobId = mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2"));
        QVERIFY(mBobId > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        QString why;
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why,
                                        [this](ClientProcess &client) { return defineBobsFolder(client); });
        QVERIFY2(mBob, qPrintable(why));
        SignedInHere::useServer(mServer);
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
        QVERIFY(bob());
        mPage = std::make_unique<WFolders>();
        connect(
            mPage.get(), &WPageTab::pathRequested, mPage.get(),
            [this](const QString &path, const QVariant &argument) { mPage->setPath(path, argument); },
            Qt::QueuedConnection);
        mPage->resize(640, 400);
        mPage->show();
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(SignedInHere::close());
        mClients.killAll();
    }

    void wrongPasswordIsSaidAndKeepsTheFolderShut()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(bob()->isConnected(), logs().constData(), TestWait::ceiling());
        mPage->setPath(bobsFolders());
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{QStringLiteral("Diary")}, TestWait::ceiling());

        // Opened: Bob asks for the password; the folder shows as refused, not as empty.
        mPage->setPath(bobsFolders() + QStringLiteral("/Diary"));
        QTRY_VERIFY2_WITH_TIMEOUT(openPrompt(), logs().constData(), TestWait::ceiling());
        WRequestPassword *prompt = openPrompt();
        QVERIFY2(message(prompt).contains(QStringLiteral("is protected by password")), qPrintable(message(prompt)));
        QVERIFY(model()->isProtected());
        QCOMPARE(model()->data(QModelIndex(), TitleRole).toString(), QStringLiteral("Protected by password"));
        QVERIFY(model()->data(QModelIndex(), SummaryRole).toString().startsWith(QStringLiteral("[WARNING]")));

        // A wrong password: a prompt comes back at once and says so; still nothing listed.
        prompt = answer(prompt, QStringLiteral("open sesam"), true);
        QVERIFY2(prompt, logs().constData());
        QVERIFY2(message(prompt).contains(QStringLiteral("is wrong")), qPrintable(message(prompt)));
        QVERIFY(model()->isProtected());
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(model()->data(QModelIndex(), TitleRole).toString(), QStringLiteral("Protected by password"));
        // The refused password is not kept for later requests.
        auto *diary = qobject_cast<KSharedFolder *>(bob()->share()->childByName(QStringLiteral("Diary")));
        QVERIFY(diary);
        QCOMPARE(diary->password(), KSharedFolder::protectionText());

        // Wrong again: said again.
        prompt = answer(prompt, QStringLiteral("sesame"), true);
        QVERIFY2(prompt, logs().constData());
        QVERIFY2(message(prompt).contains(QStringLiteral("is wrong")), qPrintable(message(prompt)));

        // The right one opens it.
        QVERIFY(!answer(prompt, QStringLiteral("open sesame"), false));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{QStringLiteral("monday.txt")}, TestWait::ceiling());
        QVERIFY(!model()->isProtected());
        QVERIFY(!openPrompt());
        QCOMPARE(diary->password(), QStringLiteral("open sesame"));
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomProtectedFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomprotectedfolder.moc"
