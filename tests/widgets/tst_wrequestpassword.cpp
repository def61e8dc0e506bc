/*
 * Checks the password prompt for a shared folder, alone and through the prompts object that hands
 * out requests. The path gives both the key for the secret store and the name in the message. A
 * stored password arrives in the field through the event loop, so the tests wait for it before
 * they act. Accepting reports the answer and updates the store at once, while cancelling or
 * withdrawing reports a rejection. The dialog then deletes itself, taking a request that hangs on
 * it along.
 */
#include "kapplinks.h"
#include "ktestsecretstore.h"
#include "widgets/wrequestpassword.h"
#include "spin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The folder password prompt: its key, its message, remembered passwords and its answers.
class tst_WRequestPassword : public QObject
{
    Q_OBJECT

    static QString message(WRequestPassword *dialog)
    {
        // The message is recognised as the first label with word wrap. If there is none, the null
        // string returned makes the comparison in the test fail.
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->wordWrap())
                return label->text();
        }
        return QString();
    }

private slots:
    void keyAndMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // The key takes the first two parts of the path, bob and Music, and drops the rest, so
        // folders below one share have one password between them. The message names the last part,
        // Live.
        QTest::newRow("first request") << QStringLiteral("\\\\bob\\Music\\Live") << 0
                                       << QStringLiteral("WRequestPassword\\bob|Music")
                                       << QStringLiteral("<b>Live</b> is protected by password. You must know it.");
        // Code 7 selects the wording for a wrong password where 0 asks for the first time. The key
        // stays the same although the path is one level deeper.
        QTest::newRow("wrong before") << QStringLiteral("\\\\bob\\Music\\Live\\2019") << 7
                                      << QStringLiteral("WRequestPassword\\bob|Music")
                                      << QStringLiteral("The password you have entered for <b>2019</b> is wrong. "
                                                        "Please fix it.");
        // With just two parts, Photos serves both as the end of the key and as the name shown.
        QTest::newRow("shared folder itself")
            << QStringLiteral("\\\\carol\\Photos") << 0 << QStringLiteral("WRequestPassword\\carol|Photos")
            << QStringLiteral("<b>Photos</b> is protected by password. You must "
                              "know it.");
        // The label shows rich text, so a folder name has to be escaped or its own tags would be
        // rendered: "&y" becomes "&amp;y".
        QTest::newRow("markup in a name")
            << QStringLiteral("\\\\eve\\Docs\\<i>x</i>&y") << 0 << QStringLiteral("WRequestPassword\\eve|Docs")
            << QStringLiteral("<b>&lt;i&gt;x&lt;/i&gt;&amp;y</b> is protected by "
                              "password. You must know it.");
    }

    void keyAndMessage()
    {
        QFETCH(QString, path);
        QFETCH(qint32, code);
        QFETCH(QString, key);
        QFETCH(QString, text);
        KTestSecretStore store;
        WRequestPassword dialog({}, path, code, nullptr);
        QCOMPARE(dialog.settingsKey(), key);
        QCOMPARE(message(&dialog), text);
        QCOMPARE(dialog.title(), QStringLiteral("Authentication"));
        QCOMPARE(dialog.subTitle(), QStringLiteral("Enter password"));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.passwordEdit()->maxLength(), 16);
    }

    void longNameIsElided()
    {
        KTestSecretStore store;
        // Two hundred wide letters cannot fit, so the text must hold the ellipsis character U+2026
        // and not the full name.
        const QString name(200, QLatin1Char('m'));
        WRequestPassword dialog({}, QStringLiteral("\\\\bob\\Music\\") + name, 0, nullptr);
        const QString text = message(&dialog);
        QVERIFY(text.contains(QChar(0x2026)));
        QVERIFY(!text.contains(name));
    }

    void savedPasswordIsOfferedAndAnswered()
    {
        KTestSecretStore store;
        // The secret has to be in the store before the prompt is opened, because the prompt looks
        // it up by this key.
        store.secrets.insert(QStringLiteral("WRequestPassword\\bob|Music"), QStringLiteral("s3cret"));
        const QList<TRequestPasswordFile> files = {
            {QStringLiteral("/home/me/a.txt"), QStringLiteral("\\\\bob\\Music\\In\\a.txt")}};
        QPointer<WRequestPassword> dialog =
            WRequestPassword::showRequest(files, QStringLiteral("\\\\bob\\Music\\In"), 3, nullptr);
        // The stored password is not awaited by showRequest, so the field is polled until it is
        // filled.
        QTRY_COMPARE(dialog->passwordEdit()->text(), QStringLiteral("s3cret"));
        QVERIFY(dialog->saveBox()->isChecked());
        QVERIFY(dialog->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());

        // The signal has two overloads with the same name, and each spy must name the argument
        // list it listens to. One click has to emit both.
        QSignalSpy shortForm(dialog.data(),
                             qOverload<const QString &, const QString &, qint32>(&WRequestPassword::passwordAccepted));
        QSignalSpy longForm(dialog.data(),
                            qOverload<const QList<TRequestPasswordFile> &, const QString &, const QString &, qint32>(
                                &WRequestPassword::passwordAccepted));
        QSignalSpy rejected(dialog.data(), &WRequestPassword::passwordRejected);
        // The typed text replaces the offered one, so both the answer and the store must end up
        // with "newer" and not "s3cret".
        dialog->passwordEdit()->setText(QStringLiteral("newer"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shortForm.count(), 1);
        // The path and the code 3 come back unchanged beside the password, so the receiver can
        // tell which request was answered.
        QCOMPARE(shortForm.at(0), (QList<QVariant>{QStringLiteral("\\\\bob\\Music\\In"), QStringLiteral("newer"), 3}));
        QCOMPARE(longForm.count(), 1);
        QCOMPARE(longForm.at(0).at(0).value<QList<TRequestPasswordFile>>(), files);
        QCOMPARE(rejected.count(), 0);
        // Read right after the click: the store is written while the answer is handled, not later
        // from the event loop.
        QCOMPARE(store.secrets.value(QStringLiteral("WRequestPassword\\bob|Music")), QStringLiteral("newer"));
        QTRY_VERIFY(dialog.isNull());
    }

    void uncheckedBoxForgetsTheSavedPassword()
    {
        KTestSecretStore store;
        store.secrets.insert(QStringLiteral("WRequestPassword\\bob|Music"), QStringLiteral("old"));
        QPointer<WRequestPassword> dialog =
            WRequestPassword::showRequest(QStringLiteral("\\\\bob\\Music\\Live"), 0, nullptr);
        // The box gets its tick when the stored password arrives. Waiting for that keeps the
        // arrival from coming after the box is unchecked.
        QTRY_VERIFY(dialog->saveBox()->isChecked());
        dialog->saveBox()->setChecked(false);
        // The field still holds "old", so OK is enabled; click() on a disabled button would do
        // nothing.
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!store.secrets.contains(QStringLiteral("WRequestPassword\\bob|Music")));
        QTRY_VERIFY(dialog.isNull());
    }

    void okFollowsTheField()
    {
        KTestSecretStore store;
        // Nothing is stored under this key, so the field stays empty and OK starts disabled.
        WRequestPassword dialog({}, QStringLiteral("\\\\bob\\Music"), 0, nullptr);
        QPushButton *ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("x"));
        QVERIFY(ok->isEnabled());
        // Emptied from code rather than by keys, so the button must follow the text itself and not
        // key presses.
        dialog.passwordEdit()->clear();
        QVERIFY(!ok->isEnabled());
    }

    void everyWayOutReportsTheRejection_data()
    {
        QTest::addColumn<int>("how");
        // The numbers select the branch in the test below: 0 clicks Cancel, 1 presses Escape and 2
        // closes the window.
        QTest::newRow("cancel") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("title bar close") << 2;
    }

    void everyWayOutReportsTheRejection()
    {
        QFETCH(int, how);
        KTestSecretStore store;
        QPointer<WRequestPassword> dialog = WRequestPassword::showRequest(QStringLiteral("\\\\bob\\Music"), 0, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QSignalSpy rejected(dialog.data(), &WRequestPassword::passwordRejected);
        QSignalSpy shortForm(dialog.data(),
                             qOverload<const QString &, const QString &, qint32>(&WRequestPassword::passwordAccepted));
        if (how == 0)
            dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
        else if (how == 1)
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        else
            dialog->close();
        // Exactly one, checked directly after the action. Closing a QDialog also runs its reject
        // path, so reporting from both places would count 2.
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.at(0).at(0).toString(), QStringLiteral("\\\\bob\\Music"));
        QCOMPARE(shortForm.count(), 0);
        QTRY_VERIFY(dialog.isNull());
    }

    // The transfer list's road to the prompt: the answer reaches the request, and a
    // withdrawn request closes the prompt as refused.
    void theTransferListsRequestAnswersAndWithdraws()
    {
        KTestSecretStore store;
        KAppPrompts prompts;
        const QString path = QStringLiteral("\\\\bob\\Music\\a.mp3");
        QPointer<KPasswordRequest> request = prompts.requestPassword(path, 0, nullptr);
        QVERIFY(request);
        // The request is a child of the dialog. That is how the test finds the dialog, and why the
        // request disappears together with it.
        QPointer<WRequestPassword> dialog = qobject_cast<WRequestPassword *>(request->parent());
        QVERIFY(dialog);
        QSignalSpy accepted(request.data(), &KPasswordRequest::accepted);
        dialog->passwordEdit()->setText(QStringLiteral("open sesame"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(accepted.count(), 1);
        // The request passes on the path it was made for and the password, without the code that
        // the dialog's own signal carries.
        QCOMPARE(accepted.at(0), (QList<QVariant>{path, QStringLiteral("open sesame")}));
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(request.isNull());

        // A second request for the same path, since the first one died with its dialog.
        request = prompts.requestPassword(path, 0, nullptr);
        dialog = qobject_cast<WRequestPassword *>(request->parent());
        QSignalSpy rejected(dialog.data(), &WRequestPassword::passwordRejected);
        QSignalSpy none(request.data(), &KPasswordRequest::accepted);
        // The withdrawal is itself a signal, emitted here from outside. The dialog answers it
        // directly, so the count can be read on the next line.
        emit request->withdraw();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(none.count(), 0);
        QTRY_VERIFY(dialog.isNull());
    }
};

QTEST_MAIN(tst_WRequestPassword)
#include "tst_wrequestpassword.moc"
