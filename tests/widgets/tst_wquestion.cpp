/*
 * Checks the wording of a yes-or-no question and which answer each way of closing it gives. The
 * texts are read from a dialog that is never shown, while the answers need a shown and active one,
 * driven by keys or button clicks. Each answer must arrive as a single accepted or rejected
 * signal, after which the dialog deletes itself.
 */
#include "widgets/wquestion.h"
#include "spin.h"

#include <QPushButton>
#include <QtTest>

// The yes-or-no question: its default title and the answer each key or button gives.
class tst_WQuestion : public QObject
{
    Q_OBJECT

private slots:
    void titles_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        // A null title is replaced by the default one; a title of the caller's own is kept as it
        // is.
        QTest::newRow("empty") << QString() << QStringLiteral("Are you sure ?");
        QTest::newRow("own") << QStringLiteral("Delete group") << QStringLiteral("Delete group");
    }

    void titles()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        WQuestion question(QIcon(), QStringLiteral("Delete?"), given, nullptr);
        QCOMPARE(question.title(), shown);
        QCOMPARE(question.subTitle(), QStringLiteral("Please confirm"));
        QVERIFY(question.sideWidget());
        QCOMPARE(question.buttonBox()->standardButtons(),
                 QDialogButtonBox::StandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No));
    }

    void answers_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("yes");
        // Return gives the same answer as No, so a hasty key press does not confirm.
        QTest::newRow("enter answers no") << 0 << false;
        QTest::newRow("yes button") << 1 << true;
        QTest::newRow("no button") << 2 << false;
        QTest::newRow("escape") << 3 << false;
    }

    void answers()
    {
        QFETCH(int, how);
        QFETCH(bool, yes);
        // The dialog goes away by itself once answered. The guarded pointer then turns null, which
        // the last check waits for.
        QPointer<WQuestion> question = WQuestion::showQuestion(QIcon(), QStringLiteral("Really?"), QString(), nullptr);
        QVERIFY(QTest::qWaitForWindowActive(question.data()));
        QSignalSpy accepted(question.data(), &QDialog::accepted);
        QSignalSpy rejected(question.data(), &QDialog::rejected);
        if (how == 0)
            QTest::keyClick(question.data(), Qt::Key_Return);
        else if (how == 1)
            question->buttonBox()->button(QDialogButtonBox::Yes)->click();
        else if (how == 2)
            question->buttonBox()->button(QDialogButtonBox::No)->click();
        else
            QTest::keyClick(question.data(), Qt::Key_Escape);
        // The sum must be exactly 1, so a dialog that emitted both signals fails here; for Yes it
        // is 1 + 0.
        QTRY_COMPARE(accepted.count() + rejected.count(), 1);
        QCOMPARE(accepted.count(), yes ? 1 : 0);
        QTRY_VERIFY(question.isNull());
    }
};

QTEST_MAIN(tst_WQuestion)
#include "tst_wquestion.moc"
