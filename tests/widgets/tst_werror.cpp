/*
 * Checks WError, which shows an error either as a balloon beside an input field or as a separate
 * WDialog. The tests open one through showCommandError() or showError(), press its buttons or send
 * it keys, and read back labels, signals and the addresses it asked to open. Every error object is
 * held in a QPointer, because it is expected to be deleted once its balloon closes or its dialog
 * is gone, and the pointer turning null is the sign of that. The deletion may come through the
 * event loop, so it is awaited with QTRY_VERIFY and not tested at once.
 */
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "spin.h"
#include "urlcatcher.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>

using Buttons = QDialogButtonBox::StandardButtons;

// Collects the addresses the program asks the desktop to open.
class KUrlCatcher : public UrlCatcher
{
public:
    // Gives the param_page value from the query of address i. QUrlQuery returns an empty string
    // for a missing item, so an address without it fails the caller's comparison. The index must
    // exist: both callers compare urls.size() with 1 before asking for entry 0.
    QString page(int i) const { return QUrlQuery(urls.at(i)).queryItemValue(QStringLiteral("param_page")); }
};

// The error display: the title and text of each server status, balloon and dialog forms.
class tst_WError : public QObject
{
    Q_OBJECT

    static QString dialogText(WDialog *dialog)
    {
        // This label directly under the dialog is only the fallback, used when no label at any
        // depth wraps its words. Word wrap is what tells the message from the other labels.
        auto *label = dialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (l->wordWrap())
                return l->text();
        }
        return label ? label->text() : QString();
    }

    static QString balloonText(WError *error)
    {
        QStringList texts;
        // Empty labels are left out so that a status without text yields just its title, with no
        // trailing separator. With both, the result is for example "Invalid user|User suspended",
        // which also fixes the order of the two labels among the children.
        for (QLabel *l : error->findChildren<QLabel *>()) {
            if (!l->text().isEmpty())
                texts << l->text();
        }
        return texts.join(QLatin1Char('|'));
    }

private slots:
    void init() { QApplication::processEvents(); }

    void eachStatusHasItsTitleTextAndForm_data()
    {
        // The rows stream their values in this column order, and the types must be those QFETCH
        // names below. keepsAnchor marks the statuses that become a balloon when a field is given;
        // the buttons belong to the dialog form, in which every row is shown as well.
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsAnchor");
        QTest::addColumn<Buttons>("buttons");
        const Buttons okHelp = QDialogButtonBox::Ok | QDialogButtonBox::Help;
        // The port that was taken comes as the detail: the text names it and says where to
        // choose another.
        QTest::newRow("1002") << 1002 << "Error"
                              << "The TCP port 4711 is already used by another application. Choose another port in "
                                 "Options, page Network, \"Manual port\"."
                              << false << okHelp;
        QTest::newRow("1003") << 1003 << "Error"
                              << "The servers did not respond" << false << okHelp;
        QTest::newRow("1004") << 1004 << "Error"
                              << "You need last version" << false
                              << Buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QTest::newRow("1005") << 1005 << "Error"
                              << "You are not available from Internet" << false << okHelp;
        QTest::newRow("1006") << 1006 << "Error"
                              << "You are not available from outside and cannot use Pathmere" << false << okHelp;
        QTest::newRow("1007") << 1007 << "Invalid user"
                              << "This username doesn't exist" << true << okHelp;
        QTest::newRow("1008") << 1008 << "Invalid user"
                              << "User suspended" << true << okHelp;
        QTest::newRow("1009") << 1009 << "Invalid password"
                              << "The password is wrong" << true << okHelp;
        // Signed out by the server: the user is told why.
        QTest::newRow("1010") << 1010 << "Signed out"
                              << "You have been signed out: your account was signed in from another place, or the "
                                 "server ended your session. Sign in again to go on here."
                              << true << okHelp;
        QTest::newRow("1011") << 1011 << "Error"
                              << "The address <b>me@example.org</b> has not been validated.<br><br>Do you want to "
                                 "change this email address ?"
                              << false
                              << Buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Help);
        QTest::newRow("1012") << 1012 << "Invalid user"
                              << "User has no email. You must contact us for retrieving password" << true << okHelp;
        QTest::newRow("1013") << 1013 << "Error"
                              << "You cannot create more communities" << false << okHelp;
        QTest::newRow("1014") << 1014 << "Error"
                              << "You cannot have more users" << false << okHelp;
        QTest::newRow("1015") << 1015 << "Invalid emails"
                              << "Too many emails" << true << okHelp;
        QTest::newRow("1016") << 1016 << "Error"
                              << "Avatar is too large" << false << okHelp;
        QTest::newRow("1017") << 1017 << "Invalid name"
                              << "This name is already used" << true << okHelp;
        QTest::newRow("1018") << 1018 << "Invalid name"
                              << "Invalid name" << true << okHelp;
        QTest::newRow("1019") << 1019 << "Invalid community"
                              << "This community doesn't exist" << true << okHelp;
        QTest::newRow("1001 aborted") << 1001 << "Error"
                                      << "" << true << okHelp;
        QTest::newRow("unknown 4242") << 4242 << "Error"
                                      << "" << true << okHelp;
    }

    void eachStatusHasItsTitleTextAndForm()
    {
        QFETCH(qint32, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, keepsAnchor);
        QFETCH(Buttons, buttons);
        // Only 1002 and 1011 have the detail in their expected text. The other rows receive the
        // address too, so their exact comparison also proves that it isn't put into messages that
        // have no place for it.
        const QString detail = code == 1002 ? QStringLiteral("4711") : QStringLiteral("me@example.org");
        // Without a port to name, the text stays general.
        QCOMPARE(WError::commandText(1002, QString()),
                 QStringLiteral("The TCP port is already used by another application"));

        // Without an anchor: always the dialog.
        QPointer<WError> plain = WError::showCommandError(code, detail, nullptr, nullptr, false);
        QVERIFY(!plain->isBalloon());
        QCOMPARE(plain->code(), code);
        QVERIFY(!plain->isVisible());
        QPointer<WDialog> dialog = plain->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialogText(dialog), text);
        QCOMPARE(dialog->buttonBox()->standardButtons(), buttons);
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(dialog->sideWidget());
        // Deleting the dialog directly, without closing it or pressing a button, must also end the
        // error object; otherwise a hidden WError would be left behind.
        delete dialog;
        QTRY_VERIFY(plain.isNull());

        // With an anchor: a balloon only where the status concerns one field.
        QWidget window;
        window.resize(400, 300);
        QLineEdit field(&window);
        field.setGeometry(40, 40, 200, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<WError> anchored = WError::showCommandError(code, detail, &window, &field, false);
        QCOMPARE(anchored->isBalloon(), keepsAnchor);
        if (keepsAnchor) {
            QVERIFY(anchored->isVisible());
            QVERIFY(!anchored->dialog());
            QCOMPARE(balloonText(anchored), text.isEmpty() ? title : title + QLatin1Char('|') + text);
            QCOMPARE(anchored->palette().color(QPalette::Window), QColor(201, 27, 0));
            anchored->close();
        } else {
            QVERIFY(anchored->dialog());
            QVERIFY(anchored->dialog()->isVisible());
            QCOMPARE(anchored->dialog()->title(), title);
            delete anchored->dialog();
        }
        QTRY_VERIFY(anchored.isNull());
    }

    void detailIsEscaped()
    {
        const QString text = WError::commandText(1011, QStringLiteral("<img src=x>@evil"));
        QVERIFY(text.startsWith(QLatin1String("[EMAIL]")));
        // Only the detail is escaped: its angle brackets turn into entities, while the bold tags
        // that the message puts around it stay real markup. Unescaped, a rich text label would
        // read the detail as an image element.
        QVERIFY(text.contains(QLatin1String("<b>&lt;img src=x&gt;@evil</b>")));
        QVERIFY(!text.contains(QLatin1String("<img")));
    }

    void helpOpensTheStatusPageAndKeepsTheDialog_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("1003") << 1003 << QStringLiteral("help_error!DOES_NOT_RESPOND");
        QTest::newRow("1009") << 1009 << QStringLiteral("help_error!WRONG_PASSWORD");
        QTest::newRow("1011") << 1011 << QStringLiteral("help_error!EMAIL_NOT_VALIDATED");
    }

    void helpOpensTheStatusPageAndKeepsTheDialog()
    {
        QFETCH(qint32, code);
        QFETCH(QString, key);
        KUrlCatcher catcher;
        QPointer<WError> error = WError::showCommandError(code, nullptr, nullptr, false);
        QPointer<WDialog> dialog = error->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        dialog->buttonBox()->button(QDialogButtonBox::Help)->click();
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.page(0), key);
        // The wait gives a delayed close or deleteLater() time to take effect. Checked at once,
        // the dialog would still look open even if Help had started to close it.
        QTest::qWait(300);
        // The pointer is tested first because a deleted dialog makes it null, and the check then
        // fails without touching freed memory.
        QVERIFY(dialog && dialog->isVisible());
        delete dialog;
    }

    void updateQuestionYesOpensTheUpdatePage()
    {
        KUrlCatcher catcher;
        QPointer<WError> error = WError::showCommandError(1004, nullptr, nullptr, false);
        QPointer<WDialog> dialog = error->dialog();
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        dialog->buttonBox()->button(QDialogButtonBox::Yes)->click();
        // The address is counted straight after the click, so the page has to be requested within
        // it. The accepted signal and the end of the error may come later, hence the waiting
        // checks below.
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.page(0), QStringLiteral("update"));
        QTRY_COMPARE(accepted.count(), 1);
        QTRY_VERIFY(error.isNull());
    }

    void emailQuestion_data()
    {
        // how picks the answer: 0 clicks Yes, 1 presses Return, 2 clicks No. wanted is the number
        // of newEmailWanted signals expected, so only Yes may ask for a new address.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("wanted");
        QTest::newRow("yes") << 0 << 1;
        QTest::newRow("enter answers no") << 1 << 0;
        QTest::newRow("no") << 2 << 0;
    }

    void emailQuestion()
    {
        QFETCH(int, how);
        QFETCH(int, wanted);
        QPointer<WError> error =
            WError::showCommandError(1011, QStringLiteral("me@example.org"), nullptr, nullptr, true);
        QSignalSpy newEmail(error.data(), &WError::newEmailWanted);
        QPointer<WDialog> dialog = error->dialog();
        // The second row relies on this: Return presses the default button, so it counts as No and
        // newEmailWanted stays at 0.
        QVERIFY(dialog->buttonBox()->button(QDialogButtonBox::No)->isDefault());
        if (how == 0)
            dialog->buttonBox()->button(QDialogButtonBox::Yes)->click();
        else if (how == 1)
            QTest::keyClick(dialog.data(), Qt::Key_Return);
        else
            dialog->buttonBox()->button(QDialogButtonBox::No)->click();
        QCOMPARE(newEmail.count(), wanted);
        QTRY_VERIFY(error.isNull());
    }

    void balloonPointsAtTheFieldAndStopsBeforeTheEdge_data()
    {
        QTest::addColumn<QRect>("field");
        QTest::addColumn<QPoint>("pos");
        // Here x is the field's left edge minus 16 and y is its top plus height minus 3, so the
        // balloon slightly overlaps the field: 60 - 16 = 44 and 40 + 24 - 3 = 61. In the last row
        // 0 - 16 would lie outside the window, so x stops at 0, while y is still 10 + 20 - 3 = 27.
        QTest::newRow("ordinary") << QRect(60, 40, 200, 24) << QPoint(44, 61);
        QTest::newRow("near the right edge") << QRect(300, 100, 90, 24) << QPoint(284, 121);
        QTest::newRow("at the left edge") << QRect(0, 10, 100, 20) << QPoint(0, 27);
    }

    void balloonPointsAtTheFieldAndStopsBeforeTheEdge()
    {
        QFETCH(QRect, field);
        QFETCH(QPoint, pos);
        QWidget window;
        window.resize(400, 300);
        QLineEdit edit(&window);
        edit.setGeometry(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<WError> error = WError::showError(QStringLiteral("Invalid name"),
                                                   QStringLiteral("This name is far too long to fit beside the field "
                                                                  "so the balloon must wrap it"),
                                                   &window, &edit, false);
        QCOMPARE(error->pos(), pos);
        // The balloon may grow until 8 pixels are left at the right of the 400 pixel window. At x
        // 44 that is 400 - 52 = 348, at x 284 only 108, so the long text has to wrap.
        QCOMPARE(error->maximumWidth(), 400 - (pos.x() + 8));
        QVERIFY(error->geometry().right() < 400 - 7);
        error->close();
    }

    void balloonOfAnItemViewPointsAtTheCurrentItem()
    {
        QWidget window;
        window.resize(400, 300);
        QListWidget list(&window);
        list.setGeometry(10, 10, 300, 200);
        for (int i = 0; i < 5; ++i)
            list.addItem(QStringLiteral("item %1").arg(i));
        list.setCurrentRow(2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect item = list.visualItemRect(list.item(2));
        // visualItemRect() is in viewport coordinates, so the point is mapped from the viewport
        // and not from the list, which takes in both the list's position and its frame. Unlike
        // with a plain field, x starts from the middle of the item.
        const QPoint expected = list.viewport()->mapTo(&window, QPoint(item.center().x() - 16, item.bottom() - 3));
        QPointer<WError> error = WError::showCommandError(1017, &window, &list, false);
        QCOMPARE(error->pos(), QPoint(qMax(0, expected.x()), expected.y()));
        error->close();
    }

    void balloonGoesAtTheNextKeyWithoutLosingIt()
    {
        QWidget window;
        window.resize(400, 300);
        QLineEdit edit(&window);
        edit.setGeometry(20, 20, 200, 24);
        edit.setText(QStringLiteral("wrong"));
        QLineEdit other(&window);
        other.setGeometry(20, 80, 200, 24);
        window.show();
        // Keyboard focus is given only in an active window, so being exposed isn't enough for this
        // test.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other.setFocus();
        QPointer<WError> error = WError::showCommandError(1009, &window, &edit, true);
        QVERIFY(error->isVisible());
        QTRY_VERIFY(edit.hasFocus());
        // The last argument was true, and the field's text ends up selected. That lets the next
        // key replace the entry: X typed over the selected "wrong" leaves "x", not "wrongx".
        QTRY_COMPARE(edit.selectedText(), QStringLiteral("wrong"));
        QTest::keyClick(&edit, Qt::Key_X);
        QCOMPARE(edit.text(), QStringLiteral("x"));
        QTRY_VERIFY(error.isNull());
    }

    void escapeClosesTheBalloonOnly()
    {
        QWidget window;
        window.resize(400, 300);
        QLineEdit edit(&window);
        edit.setGeometry(20, 20, 200, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bool escapeReachedTheField = false;
        struct TSpy : QObject
        {
            bool *seen;
            explicit TSpy(bool *s)
                : seen(s)
            { }
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                    *seen = true;
                return false;
            }
        } spy(&escapeReachedTheField);
        // Installed first, so it runs after the balloon's filter and sees only what passes.
        edit.installEventFilter(&spy);
        QPointer<WError> error = WError::showCommandError(1007, &window, &edit, false);
        QTRY_VERIFY(edit.hasFocus());
        QTest::keyClick(&edit, Qt::Key_Escape);
        // The balloon has to be gone before the second Escape, or it could take that key as well.
        // The first press must stop at the balloon; the second shows that its filter no longer
        // holds keys back.
        QTRY_VERIFY(error.isNull());
        QVERIFY(!escapeReachedTheField);
        QTest::keyClick(&edit, Qt::Key_Escape);
        QVERIFY(escapeReachedTheField);
        edit.removeEventFilter(&spy);
    }

    void clickOrDeletedAnchorEndsTheBalloon()
    {
        QWidget window;
        window.resize(400, 300);
        // Made with new because the test deletes it while the window lives on.
        auto *edit = new QLineEdit(&window);
        edit->setGeometry(20, 20, 200, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<WError> clicked = WError::showCommandError(1018, &window, edit, false);
        QTest::mouseClick(clicked.data(), Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_VERIFY(clicked.isNull());
        QPointer<WError> orphan = WError::showCommandError(1018, &window, edit, false);
        // The balloon has nothing left to point at, so it must end although the window is still
        // there.
        delete edit;
        QTRY_VERIFY(orphan.isNull());
    }
};

// QTEST_MAIN makes the QApplication that widgets need. The .moc include has to follow here,
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_WError)
#include "tst_werror.moc"
