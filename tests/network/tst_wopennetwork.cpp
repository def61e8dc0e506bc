/*
 * Exercises the sign-in dialog with the application's shared network object, a scripted avatar
 * server and a test keychain. The sign-in and cancel functions are replaced, so pressing Ok only
 * records the name and password, and the tests play the network's part by setting states or
 * aborting with a code. Remembered users are a mark per name in QSettings, while their passwords
 * sit in the keychain store, so many tests check both. Keychain answers arrive later, and a test
 * that needs one waits for it before it reads the fields. Settings, recordings and network state
 * are reset before each test.
 */
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "fakeopener.h"
#include "kapplinks.h"
#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/commands/kservercommand.h"
#include "network/ui/wopennetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/ksecretstoreunavailable.h"
#include "profiles/ui/woptioncontainer.h"
#include "scriptedhttpserver.h"
#include "testimages.h"
#include "users/kuser.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wopenfailed.h"
#include "widgets/wprogress.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"
#include "spin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using E = EServerCommandError;

// The sign-in dialog against the application's network, whose state the tests set; the
// sign-in and its cancel are recorded instead of reaching a server.
class tst_WOpenNetwork : public QObject
{
    Q_OBJECT

    struct TCall
    {
        QString name;
        QString password;
    };
    // The sign-ins the dialog asked for, in order. Its size tells whether a sign-in ran and how
    // often.
    QList<TCall> mOpened;
    int mCancels = 0;
    // When true, the recorded sign-in also moves the network to Opening, which puts the dialog in
    // progress. When false, the dialog stays at its fields after Ok.
    bool mOpenGoesOpening = false;
    // The command server of the avatar requests: "alice" has a picture, no one else exists.
    ScriptedHttpServer mAvatars;
    // The names in the avatar requests, in order of arrival and in the letter case in which they
    // were asked.
    QStringList mAskedNames;

    // Encoded anew at each call; the comparisons with the shown picture need the same bytes every
    // time.
    static QByteArray alicePicture() { return TestImages::png(Qt::red, 20); }

    static KNetwork *network() { return KMain::instance()->network(); }

    // Writes a user's entry in the form the dialog reads: "yes;" marks a password kept in the
    // keychain, "no;" marks none, and "yes;old-pw" is the older form with the password in clear.
    // The tests write these before they make the dialog.
    static void remember(const QString &name, const QString &value)
    {
        QSettings().setValue(QStringLiteral("WOpenNetwork/users/") + name, value);
    }
    static QString entry(const QString &name)
    {
        return QSettings().value(QStringLiteral("WOpenNetwork/users/") + name).toString();
    }
    // The sync writes pending changes out first; without it the file could lag behind what
    // QSettings holds in memory, and a password about to be written would be missed.
    static QString settingsFileText()
    {
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Sets the text of the line instead of picking from the list, so it also takes names the list
    // does not hold, such as "carol" in the first test.
    static void select(WOpenNetwork *dialog, const QString &name)
    {
        dialog->userNameField()->lineEdit()->setText(name);
    }
    static QList<WError *> errors(WOpenNetwork *dialog) { return dialog->findChildren<WError *>(); }
    // Plays a sign-in that ends in the given code: Opening, then an abort that leaves the network
    // Closed. The code is a plain number so that one without a name, such as the 4242 of the
    // "unknown value" row, can be passed too.
    static void fail(qint32 code, const QString &text = QString())
    {
        network()->setState(KNetwork::Opening);
        network()->abort(static_cast<E>(code), text);
        QCOMPARE(network()->state(), int(KNetwork::Closed));
    }

private slots:
    void initTestCase()
    {
        // These functions are static and stay in force for later dialogs, so a test that replaces
        // them has to call this method again before it ends.
        WOpenNetwork::setSignInFunctions(
            [this](const QString &name, const QString &password) {
                mOpened.append({name, password});
                if (mOpenGoesOpening)
                    network()->setState(KNetwork::Opening);
            },
            [this] {
                ++mCancels;
                // Answers the cancel at once. A test that wants to see the dialog between the
                // cancel and its answer needs another function here.
                network()->abort(E::ABORTED);
            });
        // Called again by a test to put the sign-in functions back.
        if (mAvatars.port() == 0)
            QVERIFY(mAvatars.listen());
        // The request body is a form, so it is split at "&" and the piece that begins with "u="
        // gives the name. From "accept=XML&type=USER&u=alice&ver=..." this takes "alice", after
        // undoing the percent encoding.
        mAvatars.setScript([this](const ScriptedHttpServer::Request &request) {
            ScriptedHttpServer::Reply reply;
            QString name;
            for (const QByteArray &piece : request.body.split('&')) {
                if (piece.startsWith("u="))
                    name = QString::fromUtf8(QByteArray::fromPercentEncoding(piece.mid(2)));
            }
            // Kept as it was asked, before the lower-casing below, so that a test can tell "ALICE"
            // from "alice".
            mAskedNames << name;
            // The letter case is ignored, so "ALICE" gets the picture too. The answer spells the
            // name "Alice" and gives the id 4; avatarOfTheTypedUser finds the first in the
            // command's user name and the second in the name of the cache file.
            reply.body = name.toLower() == QLatin1String("alice")
                ? ScriptedHttpServer::statusAnswer("OK",
                                                   "<name>Alice</name><gender>F</gender><id>4</id>"
                                                   "<version>2</version><format>png</format><data>"
                                                       + alicePicture().toBase64() + "</data>")
                : ScriptedHttpServer::statusAnswer("USER_NOT_FOUND");
            return reply;
        });
    }

    void init()
    {
        // Has to come before the server address is stored, since it empties all the settings.
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mAvatars.url());
        mAskedNames.clear();
        mOpened.clear();
        mCancels = 0;
        mOpenGoesOpening = false;
        network()->setState(KNetwork::Closed, 0);
    }

    void cleanup()
    {
        // Dialogs from showDialog are left open by many tests and are found through the instance;
        // those made on the stack are gone by now. The dialog is deleted before the network is
        // reset, so it does not react to that change.
        if (WOpenNetwork *dialog = WOpenNetwork::instance())
            delete dialog;
        QVERIFY(!WOpenNetwork::instance());
        network()->setState(KNetwork::Closed, 0);
    }

    void layoutAndRememberedUsers()
    {
        KTestSecretStore store;
        remember(QStringLiteral("alice"), QStringLiteral("no;"));
        remember(QStringLiteral("bob"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("bob"), QStringLiteral("b0b-pass"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("bob"));

        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        // A second call while the dialog exists gives back the same one instead of making another.
        QCOMPARE(WOpenNetwork::showDialog(false, true, nullptr), dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Connection"));
        QCOMPARE(dialog->subTitle(), QStringLiteral("Enter your username and password"));
        QCOMPARE(dialog->sideWidget(), static_cast<QWidget *>(dialog->avatar()));
        QCOMPARE(dialog->avatar()->size(), QSize(81, 81));
        QCOMPARE(dialog->avatar()->frameStyle(), 3);
        QVERIFY(dialog->minimumWidth() >= 400);
        QCOMPARE(dialog->userNameField()->lineEdit()->maxLength(), 16);
        QCOMPARE(dialog->passwordField()->maxLength(), 16);
        QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);

        QCOMPARE(dialog->userNameField()->count(), 2);
        QCOMPARE(dialog->userNameField()->itemText(0), QStringLiteral("alice"));
        QCOMPARE(dialog->userNameField()->itemText(1), QStringLiteral("bob"));
        QCOMPARE(dialog->userNameField()->currentText(), QStringLiteral("bob"));

        // The saved password comes back from the keychain into a locked field.
        QTRY_COMPARE(dialog->passwordField()->text(), QStringLiteral("b0b-pass"));
        QVERIFY(!dialog->passwordField()->isEnabled());
        QVERIFY(!dialog->passwordLabel()->isEnabled());
        QVERIFY(dialog->savePasswordBox()->isChecked());

        // A user without a saved password, then one unknown to this computer.
        select(dialog, QStringLiteral("alice"));
        // Checked without waiting: the password of "bob" has to leave the field within the change
        // of name, or it could be sent along with "alice".
        QVERIFY(dialog->passwordField()->text().isEmpty());
        QVERIFY(dialog->passwordField()->isEnabled());
        QVERIFY(!dialog->savePasswordBox()->isChecked());
        // Text typed for one user must not survive a change of name; the saved password of "bob"
        // takes its place below.
        dialog->passwordField()->setText(QStringLiteral("typed"));
        select(dialog, QStringLiteral("bob"));
        QTRY_COMPARE(dialog->passwordField()->text(), QStringLiteral("b0b-pass"));
        select(dialog, QStringLiteral("carol"));
        QVERIFY(dialog->passwordField()->text().isEmpty());
        QVERIFY(dialog->passwordField()->isEnabled());
        QVERIFY(!dialog->savePasswordBox()->isChecked());
        // Nothing is signed in by choosing names.
        QVERIFY(mOpened.isEmpty());
    }

    // The name box's list and completion offer the remembered users, whenever the list
    // is first built.
    void rememberedUsersListedAndCompleted()
    {
        KTestSecretStore store;
        remember(QStringLiteral("alice"), QStringLiteral("no;"));
        remember(QStringLiteral("bob"), QStringLiteral("yes;"));
        // The capital letter matters twice. It puts this name ahead of the lower-case ones, so the
        // list reads Carol, alice, bob, cathy, and it shows that completion ignores letter case.
        remember(QStringLiteral("Carol"), QStringLiteral("no;"));
        remember(QStringLiteral("cathy"), QStringLiteral("no;"));
        store.secrets.insert(QStringLiteral("bob"), QStringLiteral("b0b-pass"));

        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QComboBox *box = dialog->userNameField();
        QVERIFY(box->isEditable());
        QVERIFY(box->currentText().isEmpty());
        // Completion and the list are driven by real key presses, which need an active window and
        // a focused line, so both are waited for before the first key.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        box->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());

        // Typed in any letter case, a name completes to a remembered one.
        QTest::keyClicks(box, QStringLiteral("ca"));
        // Both Carol and cathy begin with "ca", and the one listed first is offered. The typed
        // letters keep their case, so the line reads "carol" and not "Carol", and the added "rol"
        // is selected so that the next key replaces it.
        QCOMPARE(box->lineEdit()->text(), QStringLiteral("carol"));
        QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("rol"));
        // The key replaces the selected "rol" and makes the line "cat", which only cathy matches;
        // "hy" is then the added part.
        QTest::keyClick(box, Qt::Key_T);
        QCOMPARE(box->lineEdit()->text(), QStringLiteral("cathy"));
        QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("hy"));
        box->lineEdit()->clear();

        // The drop-down list shows the names as remembered; the one picked is taken, its
        // saved password asked for.
        box->showPopup();
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 4);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Carol"));
        // Row 2 is "bob" in the order Carol, alice, bob, cathy. This only moves the highlight; the
        // Return key below makes the choice.
        list->setCurrentIndex(list->model()->index(2, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->currentText(), QStringLiteral("bob"));
        QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("bob"));
        QTRY_COMPARE(dialog->passwordField()->text(), QStringLiteral("b0b-pass"));
        QVERIFY(dialog->savePasswordBox()->isChecked());
        QVERIFY(mOpened.isEmpty());

        // The completion's settings are an editable box's own.
        QComboBox plain;
        // Being made editable is what gives a QComboBox its own completer. It serves as the
        // reference here, so the default values need not be written out. It belongs to this box
        // and is valid only as long as the box lives.
        plain.setEditable(true);
        const QCompleter *own = plain.completer();
        const QCompleter *completer = box->completer();
        // Model and widget differ from box to box, so these two are compared with the name box
        // itself and not with the reference.
        QCOMPARE(completer->model(), box->model());
        QCOMPARE(completer->widget(), box);
        QCOMPARE(completer->completionMode(), own->completionMode());
        QCOMPARE(completer->caseSensitivity(), own->caseSensitivity());
        QCOMPARE(completer->filterMode(), own->filterMode());
        QCOMPARE(completer->completionColumn(), own->completionColumn());
        QCOMPARE(completer->completionRole(), own->completionRole());
        QCOMPARE(completer->modelSorting(), own->modelSorting());
        QCOMPARE(completer->maxVisibleItems(), own->maxVisibleItems());
        QCOMPARE(completer->wrapAround(), own->wrapAround());
    }

    // Ctrl with up or down steps through the remembered names (the line shows the step's
    // completion): from the default user when nothing was typed yet.
    void stepsFromTheDefaultUser_data()
    {
        // The names are alice, bob, carol, dora, erin, with carol in the middle as the default.
        // One step down from her gives dora and one step up gives bob; a step counted from either
        // end of the list would reach another name.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reached");
        QTest::newRow("next") << int(Qt::Key_Down) << QStringLiteral("dora");
        QTest::newRow("before") << int(Qt::Key_Up) << QStringLiteral("bob");
    }

    void stepsFromTheDefaultUser()
    {
        QFETCH(int, key);
        QFETCH(QString, reached);
        KTestSecretStore store;
        for (const char *name : {"alice", "bob", "carol", "dora", "erin"})
            remember(QString::fromLatin1(name), QStringLiteral("no;"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("carol"));

        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QComboBox *box = dialog->userNameField();
        QCOMPARE(box->currentText(), QStringLiteral("carol"));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        box->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
        // Asks the completer and not the box, because the step moves the completion while the box
        // may still hold the default as its current text.
        QCOMPARE(box->completer()->currentCompletion(), reached);
    }

    void savedEntries_data()
    {
        // The first three columns set the scene: the mark in the settings, the password in the
        // keychain (empty for no entry) and whether the keychain answers. The rest is the outcome:
        // the password shown, whether the box is ticked, the mark afterwards and whether the note
        // about the keychain appears.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("keychain");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("valueAfter");
        QTest::addColumn<bool>("note");
        // The keychain library could not be loaded: as when no keychain answers.
        QTest::addColumn<bool>("libraryMissing");
        QTest::newRow("not saved") << "no;"
                                   << "" << true << "" << false << "no;" << false << false;
        QTest::newRow("saved") << "yes;"
                               << "pw1" << true << "pw1" << true << "yes;" << false << false;
        // Finding nothing is not a failure of the keychain, so no note appears. The field stays
        // empty and the box unticked, but the lookup does not rewrite the mark.
        QTest::newRow("mark without a keychain entry") << "yes;"
                                                       << "" << true << "" << false << "yes;" << false << false;
        // The mark stays "yes;" here, since a keychain that does not answer says nothing about
        // whether the password is still in it.
        QTest::newRow("no keychain answers") << "yes;"
                                             << "pw1" << false << "" << false << "yes;" << true << false;
        // The clear password is shown as a saved one, written to the keychain, and cut from the
        // entry, which shrinks from "yes;old-pw" to "yes;".
        QTest::newRow("older clear entry moves to the keychain")
            << "yes;old-pw"
            << "" << true << "old-pw" << true << "yes;" << false << false;
        // The password is still shown and the box ticked in this dialog, but it can be kept
        // nowhere: it leaves the settings all the same, and the mark becomes "no;".
        QTest::newRow("older clear entry, no keychain") << "yes;old-pw"
                                                        << "" << false << "old-pw" << true << "no;" << true << false;
        // A value that is neither form counts as not saved: the "pw1" in the keychain is not
        // shown, and the value is left as it was.
        QTest::newRow("anything else") << "maybe"
                                       << "pw1" << true << "" << false << "maybe" << false << false;
        QTest::newRow("keychain library missing") << "yes;"
                                                  << "pw1" << false << "" << false << "yes;" << true << true;
        QTest::newRow("older clear entry, keychain library missing")
            << "yes;old-pw"
            << "" << false << "old-pw" << true << "no;" << true << true;
    }

    void savedEntries()
    {
        QFETCH(QString, value);
        QFETCH(QString, secret);
        QFETCH(bool, keychain);
        QFETCH(QString, shown);
        QFETCH(bool, remembered);
        QFETCH(QString, valueAfter);
        QFETCH(bool, note);
        QFETCH(bool, libraryMissing);
        KTestSecretStore store;
        store.unavailable = !keychain;
        // Declared before the dialog, and so destroyed after it: the dialog can use this store
        // until its own end.
        KSecretStoreUnavailable missing;
        if (libraryMissing)
            KSecretStore::setInstance(&missing);
        // An empty column stands for no keychain entry at all, not for an entry with an empty
        // password.
        if (!secret.isEmpty())
            store.secrets.insert(QStringLiteral("dora"), secret);
        remember(QStringLiteral("dora"), value);
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("dora"));

        WOpenNetwork dialog;
        // The fields are only final once the lookup has ended. Moving an older password to the
        // keychain can take longer still, so the mark and the note are waited for as well.
        QTRY_VERIFY(!dialog.isLookingUpPassword());
        QTRY_COMPARE(entry(QStringLiteral("dora")), valueAfter);
        // This dialog is never shown, so isVisible() would be false in every row. isVisibleTo()
        // tells whether the note would be seen if the dialog were.
        QTRY_COMPARE(dialog.keychainNote()->isVisibleTo(&dialog), note);
        QCOMPARE(dialog.passwordField()->text(), shown);
        QCOMPARE(dialog.savePasswordBox()->isChecked(), remembered);
        // A saved password sits in a locked field, so the field is enabled exactly when the box is
        // unticked.
        QCOMPARE(dialog.passwordField()->isEnabled(), !remembered);
        // Of the rows with an older entry, only the one whose keychain answers can have moved the
        // password there.
        if (value.startsWith(QLatin1String("yes;old")) && keychain)
            QCOMPARE(store.secrets.value(QStringLiteral("dora")), QStringLiteral("old-pw"));
        // A password never stays in the settings.
        QVERIFY(!settingsFileText().contains(QLatin1String("old-pw")));
    }

    void signInSavesTheUser_data()
    {
        // The user starts with "older" in the keychain in every row. Saving replaces it with the
        // typed password, and signing in with the box unticked removes it, which the lookup of a
        // missing key then reports as an empty string. Without a keychain, the mark ends as "no;"
        // even though saving was asked for.
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("keychain");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("note");
        // The keychain library could not be loaded: as when no keychain answers.
        QTest::addColumn<bool>("libraryMissing");
        QTest::newRow("saved") << true << true << "yes;"
                               << "s3cret!" << false << false;
        QTest::newRow("not saved") << false << true << "no;"
                                   << "" << false << false;
        QTest::newRow("no keychain answers") << true << false << "no;"
                                             << "" << true << false;
        QTest::newRow("keychain library missing") << true << false << "no;"
                                                  << "" << true << true;
    }

    void signInSavesTheUser()
    {
        QFETCH(bool, save);
        QFETCH(bool, keychain);
        QFETCH(QString, value);
        QFETCH(QString, kept);
        QFETCH(bool, note);
        QFETCH(bool, libraryMissing);
        KTestSecretStore store;
        store.unavailable = !keychain;
        KSecretStoreUnavailable missing;
        if (libraryMissing)
            KSecretStore::setInstance(&missing);
        store.secrets.insert(QStringLiteral("erin"), QStringLiteral("older"));
        WOpenNetwork dialog;
        select(&dialog, QStringLiteral("erin"));
        dialog.passwordField()->setText(QStringLiteral("s3cret!"));
        dialog.savePasswordBox()->setChecked(save);
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        // The sign-in goes ahead with the typed password in all four rows; a keychain that does
        // not answer costs the saving, not the sign-in.
        QTRY_COMPARE(mOpened.size(), 1);
        QCOMPARE(mOpened.first().name, QStringLiteral("erin"));
        QCOMPARE(mOpened.first().password, QStringLiteral("s3cret!"));
        QCOMPARE(QSettings().value(QStringLiteral("WOpenNetwork/defaultUser")).toString(), QStringLiteral("erin"));
        QTRY_COMPARE(entry(QStringLiteral("erin")), value);
        QTRY_COMPARE(dialog.keychainNote()->isVisibleTo(&dialog), note);
        // What the store holds is compared only when it answers; in the other rows the sign-in
        // cannot have changed it.
        if (keychain)
            QCOMPARE(store.secrets.value(QStringLiteral("erin")), kept);
        // The box shows what really happened: ticked with no keychain, it ends unticked, because
        // nothing was saved.
        QCOMPARE(dialog.savePasswordBox()->isChecked(), save && keychain);
        QVERIFY(!settingsFileText().contains(QLatin1String("s3cret")));
    }

    // Unticking takes effect at once, without Ok: the field is emptied and unlocked, the mark
    // becomes "no;" and the keychain entry goes. The checks after it do not wait, so all of this
    // has to happen within the change of the box.
    void uncheckingForgetsASavedPassword()
    {
        KTestSecretStore store;
        remember(QStringLiteral("bob"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("bob"), QStringLiteral("pw"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("bob"));
        WOpenNetwork dialog;
        QTRY_COMPARE(dialog.passwordField()->text(), QStringLiteral("pw"));
        dialog.savePasswordBox()->setChecked(false);
        QVERIFY(dialog.passwordField()->text().isEmpty());
        QVERIFY(dialog.passwordField()->isEnabled());
        QCOMPARE(entry(QStringLiteral("bob")), QStringLiteral("no;"));
        QVERIFY(!store.secrets.contains(QStringLiteral("bob")));
    }

    void savedPasswordOnItsWay_data()
    {
        // An empty "signedInWith" means that no sign-in may happen, and an empty "secretAfter"
        // that the keychain entry is gone.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("signedInWith");
        QTest::addColumn<QString>("secretAfter");
        QTest::addColumn<QString>("entryAfter");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("Ok waits for the answer") << "ok"
                                                 << "pw"
                                                 << "pw"
                                                 << "yes;"
                                                 << "pw";
        // The password handed over wins over the one still being read: it is signed in with, saved
        // and left in the field, and the late "pw" must not overwrite it.
        QTest::newRow("a given sign-in replaces it") << "start"
                                                     << "new-pw"
                                                     << "new-pw"
                                                     << "yes;"
                                                     << "new-pw";
        // Changing the name drops the waiting sign-in. The late answer belongs to "ivy", so it may
        // neither fill the field of "kim" nor sign anyone in, while the saved data of "ivy" stays.
        QTest::newRow("Ok, then another name") << "ok, other name"
                                               << ""
                                               << "pw"
                                               << "yes;"
                                               << "";
        // Unticking drops the waiting sign-in as well, and also forgets the password that was
        // being read.
        QTest::newRow("Ok, then unticked") << "ok, untick"
                                           << ""
                                           << ""
                                           << "no;"
                                           << "";
    }

    // What is done while the keychain has not yet answered for the saved password.
    void savedPasswordOnItsWay()
    {
        QFETCH(QString, action);
        QFETCH(QString, signedInWith);
        QFETCH(QString, secretAfter);
        QFETCH(QString, entryAfter);
        QFETCH(QString, fieldAfter);
        KTestSecretStore store;
        remember(QStringLiteral("ivy"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("ivy"), QStringLiteral("pw"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("ivy"));
        WOpenNetwork dialog;
        // Makes sure the answer is still outstanding; otherwise the steps below would meet a
        // filled field and test nothing of the waiting.
        QVERIFY(dialog.isLookingUpPassword());
        if (action == QLatin1String("start")) {
            dialog.startOpenNetwork(QStringLiteral("ivy"), QStringLiteral("new-pw"));
        } else {
            dialog.on_buttons_accepted();
            // Never signed in with the empty, locked field.
            QVERIFY(mOpened.isEmpty());
            // Plain "ok" matches neither ending and just waits for the answer; the two longer
            // actions step in before it comes.
            if (action.endsWith(QLatin1String("other name")))
                select(&dialog, QStringLiteral("kim"));
            else if (action.endsWith(QLatin1String("untick")))
                dialog.savePasswordBox()->setChecked(false);
        }
        QTRY_VERIFY(!dialog.isLookingUpPassword());
        // Leaves time for a sign-in that should not happen, or for a second one, to show up before
        // the count.
        QTest::qWait(20);
        if (signedInWith.isEmpty()) {
            QVERIFY(mOpened.isEmpty());
        } else {
            QCOMPARE(mOpened.size(), 1);
            QCOMPARE(mOpened.first().name, QStringLiteral("ivy"));
            QCOMPARE(mOpened.first().password, signedInWith);
        }
        QCOMPARE(store.secrets.value(QStringLiteral("ivy")), secretAfter);
        QCOMPARE(entry(QStringLiteral("ivy")), entryAfter);
        QCOMPARE(dialog.passwordField()->text(), fieldAfter);
    }

    void closedWhileTheKeychainAnswers()
    {
        KTestSecretStore store;
        remember(QStringLiteral("ivy"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("ivy"), QStringLiteral("pw"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("ivy"));
        // A read and a write of the keychain on their way when the dialog goes.
        auto *dialog = new WOpenNetwork;
        QVERIFY(dialog->isLookingUpPassword());
        // Begins the write of "new-pw" while the read of "pw" is still outstanding, so both are on
        // their way at the delete.
        dialog->startOpenNetwork(QStringLiteral("ivy"), QStringLiteral("new-pw"));
        delete dialog;
        QVERIFY(!WOpenNetwork::instance());
        // Lets the event loop deliver the answers now that the dialog is gone. They must not reach
        // for it, yet the write and its "yes;" mark have to be completed without it.
        QTest::qWait(20);
        QCOMPARE(store.secrets.value(QStringLiteral("ivy")), QStringLiteral("new-pw"));
        QCOMPARE(entry(QStringLiteral("ivy")), QStringLiteral("yes;"));
    }

    void progressTexts()
    {
        KTestSecretStore store;
        QPointer<WOpenNetwork> dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        network()->setState(KNetwork::Opening);
        QVERIFY(dialog->isInProgress());
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Connecting..."));
        QVERIFY(dialog->buttonBox()->button(QDialogButtonBox::Cancel));
        QVERIFY(!dialog->buttonBox()->button(QDialogButtonBox::Ok));
        // The steps of a sign-in are fed by hand: step 1 keeps the text of the start, step 2 moves
        // on to the shared folders.
        dialog->changeStep(1);
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Connecting..."));
        dialog->changeStep(2);
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Reading shared folders..."));

        network()->setState(KNetwork::Opened);
        QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Connected"));
        QVERIFY(dialog->buttonBox()->button(QDialogButtonBox::Close));
        QVERIFY(dialog->closeTimer()->isActive());
        // Has to be read before the timer is restarted with 0 below, which overwrites the
        // interval.
        QCOMPARE(dialog->closeTimer()->interval(), 2000);
        // Once connected the dialog no longer follows the network.
        network()->setState(KNetwork::Closing);
        QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Connected"));
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Reading shared folders..."));
        QVERIFY(dialog->isVisible());
        // The close comes 2 s later; shorten the wait rather than sleep through it.
        dialog->closeTimer()->start(0);
        QTRY_VERIFY(!dialog);
        QVERIFY(!WOpenNetwork::instance());
    }

    void closingShowsDisconnecting()
    {
        KTestSecretStore store;
        network()->setState(KNetwork::Opening);
        network()->setState(KNetwork::Closing);
        // A dialog made while the network closes shows it at once.
        WOpenNetwork dialog;
        QVERIFY(dialog.isInProgress());
        QCOMPARE(dialog.progress()->text(), QStringLiteral("Disconnecting..."));
        // Disconnecting cannot be called off, so unlike the connecting case there is no Cancel
        // button.
        QVERIFY(!dialog.buttonBox()->button(QDialogButtonBox::Cancel));
        // A close with 0 is no failure: the progress ends and no error is shown.
        network()->setState(KNetwork::Closed, 0);
        QVERIFY(!dialog.isInProgress());
        QVERIFY(errors(&dialog).isEmpty());
    }

    void errorsAtTheirAnchors_data()
    {
        // The anchor tells where the message goes: "user" and "password" are balloons at those
        // fields, "dialog" is a message that is not a balloon, and "none" means that nothing is
        // shown.
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("OK") << qint32(E::OK) << "none";
        QTest::newRow("ABORTED") << qint32(E::ABORTED) << "none";
        QTest::newRow("USER_NOT_FOUND") << qint32(E::USER_NOT_FOUND) << "user";
        QTest::newRow("USER_SUSPENDED") << qint32(E::USER_SUSPENDED) << "user";
        QTest::newRow("USER_HAS_NOT_EMAIL") << qint32(E::USER_HAS_NOT_EMAIL) << "user";
        QTest::newRow("TOO_MUCH_EMAILS") << qint32(E::TOO_MUCH_EMAILS) << "user";
        QTest::newRow("NAME_ALREADY_EXISTS") << qint32(E::NAME_ALREADY_EXISTS) << "user";
        QTest::newRow("INVALID_NAME") << qint32(E::INVALID_NAME) << "user";
        QTest::newRow("WRONG_PASSWORD") << qint32(E::WRONG_PASSWORD) << "password";
        QTest::newRow("EMAIL_NOT_VALIDATED") << qint32(E::EMAIL_NOT_VALIDATED) << "dialog";
        QTest::newRow("INITIALIZED") << qint32(E::INITIALIZED) << "dialog";
        QTest::newRow("CANNOT_LISTEN") << qint32(E::CANNOT_LISTEN) << "dialog";
        // This code and UNREACHABLE are marked visible because they are shown only then; in a
        // hidden dialog they start a retry, which hiddenRetryDoubles covers.
        QTest::newRow("DOES_NOT_RESPOND, visible") << qint32(E::DOES_NOT_RESPOND) << "dialog";
        QTest::newRow("NEED_LATEST_VERSION") << qint32(E::NEED_LATEST_VERSION) << "dialog";
        QTest::newRow("UNREACHABLE, visible") << qint32(E::UNREACHABLE) << "dialog";
        QTest::newRow("SID_NOT_FOUND") << qint32(E::SID_NOT_FOUND) << "dialog";
        QTest::newRow("QUORL_NOT_FOUND") << qint32(E::QUORL_NOT_FOUND) << "dialog";
        // A code without a name must still be reported, not swallowed.
        QTest::newRow("unknown value") << qint32(4242) << "dialog";
    }

    void errorsAtTheirAnchors()
    {
        QFETCH(qint32, code);
        QFETCH(QString, anchor);
        KTestSecretStore store;
        QPointer<WOpenNetwork> dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        select(dialog, QStringLiteral("frank"));
        dialog->passwordField()->setText(QStringLiteral("pw"));
        // The focus starts at the password, so the check for "none" below sees it really move back
        // to the name.
        dialog->passwordField()->setFocus();
        fail(code, QStringLiteral("frank@example.org"));
        QVERIFY(!dialog->isInProgress());
        QVERIFY(!dialog->retryTimer()->isActive());
        const QList<WError *> shown = errors(dialog);
        if (anchor == QLatin1String("none")) {
            QVERIFY(shown.isEmpty());
            QWidget *focus = dialog->focusWidget();
            // An editable combo box hands its focus on to its line, so either of the two may be
            // the one reported.
            QVERIFY(focus == dialog->userNameField() || focus == dialog->userNameField()->lineEdit());
            return;
        }
        QCOMPARE(shown.size(), 1);
        WError *error = shown.first();
        QCOMPARE(error->code(), code);
        if (anchor == QLatin1String("user")) {
            QVERIFY(error->isBalloon());
            QCOMPARE(error->anchor(), static_cast<QWidget *>(dialog->userNameField()));
        } else if (anchor == QLatin1String("password")) {
            QVERIFY(error->isBalloon());
            QCOMPARE(error->anchor(), static_cast<QWidget *>(dialog->passwordField()));
            // A refused password is cleared and the field unlocked, ready for another try.
            QVERIFY(dialog->passwordField()->text().isEmpty());
            QVERIFY(dialog->passwordField()->isEnabled());
            QVERIFY(!dialog->savePasswordBox()->isChecked());
        } else {
            QVERIFY(!error->isBalloon());
            // The text was passed with every code, but only this message is required to contain
            // it: the address whose confirmation is still missing.
            if (code == qint32(E::EMAIL_NOT_VALIDATED))
                QVERIFY(error->text().contains(QLatin1String("frank@example.org")));
        }
    }

    // When a saved password is refused, both the mark and the keychain entry go. If either stayed,
    // the next start would try the same stale password again.
    void wrongSavedPasswordIsForgotten()
    {
        KTestSecretStore store;
        remember(QStringLiteral("bob"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("bob"), QStringLiteral("stale"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("bob"));
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QTRY_COMPARE(dialog->passwordField()->text(), QStringLiteral("stale"));
        fail(qint32(E::WRONG_PASSWORD));
        QCOMPARE(entry(QStringLiteral("bob")), QStringLiteral("no;"));
        QVERIFY(!store.secrets.contains(QStringLiteral("bob")));
        QVERIFY(dialog->passwordField()->isEnabled());
    }

    void hiddenRetryDoubles()
    {
        KTestSecretStore store;
        remember(QStringLiteral("gina"), QStringLiteral("yes;"));
        store.secrets.insert(QStringLiteral("gina"), QStringLiteral("pw"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("gina"));
        // Made hidden, as the relay tunnel does before it gives up.
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, false, nullptr);
        QVERIFY(!dialog->isVisible());
        QTRY_COMPARE(dialog->passwordField()->text(), QStringLiteral("pw"));
        // The three failures that a hidden dialog retries. The loop takes them in turn, so the
        // wait has to keep growing from one kind to the next as well.
        const QList<qint32> codes = {qint32(E::DOES_NOT_RESPOND), qint32(E::UNREACHABLE),
                                     qint32(E::PATHMERE_FREE_NOT_AVAILABLE)};
        // Each wait doubles the one before, from 4000 ms up to 512000 ms. The next would be
        // 1024000 ms, but 900000 ms, 15 minutes, is the limit, and the last three values show that
        // it holds.
        const QList<int> waits = {4000, 8000, 16000, 32000, 64000, 128000, 256000, 512000, 900000, 900000, 900000};
        for (int i = 0; i < waits.size(); ++i) {
            fail(codes.at(i % codes.size()));
            QVERIFY(dialog->retryTimer()->isActive());
            QCOMPARE(dialog->retryTimer()->interval(), waits.at(i));
            QVERIFY(errors(dialog).isEmpty());
            // The wait passes (shortened here): the sign-in runs again with the fields as
            // they stand. The interval the next failure doubles is the one set above.
            const int interval = dialog->retryTimer()->interval();
            dialog->retryTimer()->start(0);
            QTRY_COMPARE(mOpened.size(), i + 1);
            // Undoes start(0), which set the interval to 0. Doubling that would not give the next
            // value in the list.
            dialog->retryTimer()->setInterval(interval);
        }
        QCOMPARE(mOpened.size(), waits.size());
        QCOMPARE(mOpened.last().name, QStringLiteral("gina"));
        QCOMPARE(mOpened.last().password, QStringLiteral("pw"));

        // Other failures are not retried, even hidden.
        fail(qint32(E::USER_SUSPENDED));
        QVERIFY(!dialog->retryTimer()->isActive());

        // Showing the dialog stops a pending retry; a failure while visible shows instead.
        fail(qint32(E::DOES_NOT_RESPOND));
        QVERIFY(dialog->retryTimer()->isActive());
        dialog->show();
        QVERIFY(!dialog->retryTimer()->isActive());
        // Showing the dialog stops the timer but does not take the wait back to 4000 ms.
        QCOMPARE(dialog->retryTimer()->interval(), 900000);
        // Counted first, because the USER_SUSPENDED failure above may have left its own message in
        // the dialog.
        const int before = errors(dialog).size();
        fail(qint32(E::DOES_NOT_RESPOND));
        QVERIFY(!dialog->retryTimer()->isActive());
        QCOMPARE(errors(dialog).size(), before + 1);
    }

    void cancelWhileConnecting()
    {
        KTestSecretStore store;
        // Lets Ok put the dialog in progress, which the Cancel below needs.
        mOpenGoesOpening = true;
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        select(dialog, QStringLiteral("hank"));
        dialog->passwordField()->setText(QStringLiteral("pw"));
        dialog->on_buttons_accepted();
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Connecting..."));
        // The network answers the cancel a little later, as a real sign-in does.
        WOpenNetwork::setSignInFunctions(
            [this](const QString &n, const QString &p) {
                mOpened.append({n, p});
            },
            [this] { ++mCancels; });
        // Taken while the dialog is connecting. The text and the disabled button are checked right
        // after the click, and the progress lasts until the abort by hand below.
        QPushButton *cancel = dialog->buttonBox()->button(QDialogButtonBox::Cancel);
        cancel->click();
        QCOMPARE(mCancels, 1);
        // Disabled after the first click, so the cancel cannot be asked for twice.
        QVERIFY(!cancel->isEnabled());
        QCOMPARE(dialog->progress()->text(), QStringLiteral("Cancelling..."));
        network()->abort(E::ABORTED);
        QVERIFY(!dialog->isInProgress());
        QVERIFY(errors(dialog).isEmpty());
        QVERIFY(dialog->isVisible());
        // Puts the usual functions back, since the ones above are static and refer to this test
        // object's counters in their own way.
        initTestCase();
        // Cancel outside a sign-in closes the dialog.
        QPointer<WOpenNetwork> guard(dialog);
        // Looked up again, because the set of buttons changes with the state: Ok, for one, is
        // missing while the dialog connects.
        dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(!guard);
    }

    void startUp_data()
    {
        // The first three rows sign in by themselves if they can. With a saved password a silent
        // start stays hidden; with none it has to show the dialog, as someone must type one. In
        // the last row a password is saved, but the sign-in waits for Ok.
        QTest::addColumn<bool>("autoSignIn");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("savedPassword");
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<bool>("visible");
        QTest::newRow("silent start, saved sign-in") << true << false << true << true << false;
        QTest::newRow("silent start, nothing saved") << true << false << false << false << true;
        QTest::newRow("accepted link, saved sign-in") << true << true << true << true << true;
        QTest::newRow("plain start") << false << true << true << false << true;
    }

    void startUp()
    {
        QFETCH(bool, autoSignIn);
        QFETCH(bool, show);
        QFETCH(bool, savedPassword);
        QFETCH(bool, signsIn);
        QFETCH(bool, visible);
        KTestSecretStore store;
        mOpenGoesOpening = true;
        remember(QStringLiteral("ivy"), savedPassword ? QStringLiteral("yes;") : QStringLiteral("no;"));
        // Present in every row, so where nothing is saved it is the "no;" mark alone that keeps
        // this password from being used.
        store.secrets.insert(QStringLiteral("ivy"), QStringLiteral("pw"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("ivy"));
        WOpenNetwork *dialog = WOpenNetwork::showDialog(autoSignIn, show, nullptr);
        QTRY_VERIFY(!dialog->isLookingUpPassword());
        QTRY_COMPARE(mOpened.size(), signsIn ? 1 : 0);
        // Counting again after a pause catches a sign-in that comes late or comes twice, which the
        // first comparison would miss.
        QTest::qWait(50);
        QCOMPARE(mOpened.size(), signsIn ? 1 : 0);
        if (signsIn)
            QCOMPARE(mOpened.first().password, QStringLiteral("pw"));
        QCOMPARE(dialog->isVisible(), visible);
    }

    void optionsButton()
    {
        // The options' network page asks nothing of the router here.
        KNetworkUPnP::setEnabledSetting(false);
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QStringList texts;
        WTitleButton *options = nullptr;
        const QList<QWidget *> buttons = dialog->windowTitleBar()->buttons();
        for (QWidget *widget : buttons) {
            auto *button = qobject_cast<WTitleButton *>(widget);
            // Buttons of another kind add an empty text, so the positions in this list stay those
            // of the bar.
            texts << (button ? button->text() : QString());
            if (button && button->text() == QLatin1String("Options"))
                options = button;
        }
        QVERIFY(options);
        // The bar lists its buttons last added first: Options was added before Quit.
        QVERIFY(texts.indexOf(QStringLiteral("Quit")) >= 0);
        QVERIFY(texts.indexOf(QStringLiteral("Quit")) < texts.indexOf(QStringLiteral("Options")));

        options->click();
        // Held in a QPointer, because rejecting the options deletes them and that is waited for
        // below.
        QPointer<WOptionContainer> container = dialog->findChild<WOptionContainer *>();
        QVERIFY(container);
        QCOMPARE(container->parentWidget(), dialog);
        QVERIFY(container->isVisible());
        // The options open straight at page 1 and not at the first page, whose index is 0.
        QCOMPARE(container->currentIndex(), 1);
        QCOMPARE(container->subTitle(), QString());
        container->reject();
        QTRY_VERIFY(!container);
        QVERIFY(dialog->isVisible());
    }

    // As root the desktop's browser refuses to start: "Create new user..." then says so and
    // shows the page's address, selectable, with a button that copies it.
    void createUserWithoutABrowserShowsTheAddress()
    {
        KAppLinks::linkOpener();
        FakeOpener browser(1);
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        WLinkButton *link = nullptr;
        for (WLinkButton *button : dialog->findChildren<WLinkButton *>()) {
            if (button->text() == QLatin1String("Create new user..."))
                link = button;
        }
        QVERIFY(link);
        // Starts the opening of the page; its failure is known only later, so the window that
        // reports it has to be waited for.
        link->click();
        const QString address = KTranslator::websiteUrl(QStringLiteral("create_user"));
        QVERIFY(browser.waitForCalls(1));
        QCOMPARE(browser.calls().first(), QStringList{address});
        QPointer<WOpenFailed> failure;
        QVERIFY(TestWait::spin(
            [&] {
                // Searches the top-level windows of the whole application, because the report is a
                // window of its own. The search is repeated until the window turns up or the time
                // limit is reached.
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (auto *shown = qobject_cast<WOpenFailed *>(window))
                        failure = shown;
                }
                return !failure.isNull();
            },
            TestWait::ceiling()));
        QVERIFY(QTest::qWaitForWindowExposed(failure.data()));
        QCOMPARE(failure->addressEdit()->text(), address);
        QVERIFY(failure->addressEdit()->isReadOnly());
        QCOMPARE(failure->addressEdit()->selectedText(), address);
        // Emptied first, so that the address found afterwards can only have come from the button.
        QApplication::clipboard()->clear();
        failure->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), address);
        // Deleted here because cleanup() removes only the sign-in dialog.
        delete failure;
    }

    // An empty name shows the neutral picture and asks nothing; a typed name is asked
    // for 250 ms later and its picture shown; a name the server does not know shows the
    // built-in picture.
    void avatarOfTheTypedUser()
    {
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QCOMPARE(dialog->avatar()->movieData(), KUser::defaultAvatar(GenderUnknown));
        // Longer than the 250 ms delay, so a request for the empty name would have arrived by now.
        QTest::qWait(300);
        QVERIFY(mAskedNames.isEmpty());

        select(dialog, QStringLiteral("alice"));
        // Typing only starts the delay; no request may be running this soon.
        QVERIFY(!dialog->avatarCommand()->isPending());
        QTRY_COMPARE(dialog->avatar()->movieData(), alicePicture());
        QCOMPARE(mAskedNames, QStringList{QStringLiteral("alice")});
        const QByteArray body = mAvatars.requests().last().body;
        QVERIFY2(body.startsWith("accept=XML&type=USER&u=alice&ver="), body.constData());
        QCOMPARE(mAvatars.requests().last().path, QByteArray("/commands/cmd_getavatar.php"));
        // The answer names the user in its own spelling, and is kept in the cache.
        QCOMPARE(dialog->avatarCommand()->userName(), QStringLiteral("Alice"));
        // The file is named after the id 4 in the scripted answer, not after the typed name.
        QVERIFY(QFile::exists(KCmdGetAvatar::cacheFolder() + QStringLiteral("/USER_4.xml")));

        select(dialog, QStringLiteral("nobody"));
        QTRY_COMPARE(mAskedNames.size(), 2);
        // The picture of "alice" may stay until the answer arrives, hence the wait.
        QTRY_COMPARE(dialog->avatar()->movieData(), KUser::defaultAvatar(GenderUnknown));
        QCOMPARE(dialog->avatarCommand()->status(), E::USER_NOT_FOUND);

        select(dialog, QString());
        QTRY_COMPARE(dialog->avatar()->movieData(), KUser::defaultAvatar(GenderUnknown));
        QTest::qWait(300);
        // Still the two requests for "alice" and "nobody": emptying the name asked for nothing,
        // even after the delay.
        QCOMPARE(mAskedNames.size(), 2);
    }

    // One request at a time: a name typed while one runs is asked for when it ends, and
    // the last name typed ends with its own picture.
    void lastTypedNameWins()
    {
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        select(dialog, QStringLiteral("bob"));
        // Called directly to skip the 250 ms delay, so that the request for "bob" is surely
        // running when the next name is typed.
        dialog->callAvatar();
        QVERIFY(dialog->avatarCommand()->isPending());
        select(dialog, QStringLiteral("ALICE"));
        dialog->callAvatar(); // still running: nothing more is asked
        QTRY_COMPARE(dialog->avatar()->movieData(), alicePicture());
        // Only the first two are compared, because the delayed call of the typing may add a third.
        QCOMPARE(mAskedNames.mid(0, 2), QStringList({QStringLiteral("bob"), QStringLiteral("ALICE")}));
        // The delayed call of the typing asks once more at most, for the same name.
        QTest::qWait(400);
        QVERIFY(mAskedNames.size() <= 3);
        QCOMPARE(mAskedNames.last(), QStringLiteral("ALICE"));
        QCOMPARE(dialog->avatar()->movieData(), alicePicture());
    }
};

int main(int argc, char **argv)
{
    // Made before the test object, because the tests reach the network through KMain::instance()
    // and widgets cannot exist without an application.
    KMain app(argc, argv);
    tst_WOpenNetwork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wopennetwork.moc"
