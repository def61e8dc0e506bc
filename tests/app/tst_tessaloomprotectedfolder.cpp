#include "appnetwork.h"
#include "bobshares.h"
#include "clientlauncher.h"
#include "core/kitemroles.h"
#include "core/ui/kmain.h"
#include "folderspage.h"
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

    BobShares mPeople;
    std::unique_ptr<WFolders> mPage;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mPeople.logs(); }
    KUserAccepted *bob() const { return mPeople.bob(); }
    QString bobsFolders() const { return mPeople.bobsFolders(); }
    KSharedItemModel *model() const { return qobject_cast<KSharedItemModel *>(mPage->view()->model()); }

    QStringList shownNames() const { return FoldersPage::shownNames(*mPage); }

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
        return mPeople.defineFolder(client, QStringLiteral("Diary"), QStringLiteral("<password>open sesame</password>"))
            && mPeople.writeShared(QStringLiteral("Diary/monday.txt"), "rain");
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
        const QString why = mPeople.start([this](ClientProcess &client) { return defineBobsFolder(client); });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        mPage = FoldersPage::open(QSize(640, 400));
    }

    void cleanupTestCase()
    {
        mPage.reset();
        QVERIFY(mPeople.stop());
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
