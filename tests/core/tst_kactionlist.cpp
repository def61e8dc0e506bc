/*
 * Checks the shared action list of the application object with Qt Test: the per-item actions found
 * by id, the four program-wide static actions, and the copies made from an item action. The item
 * checks are data driven, so a table of expected values feeds one slot that runs once per row.
 * Every test works on the same list, obtained through TestMainApp::instance(), so a change made to
 * an action or to the network state carries over into later tests. For that reason the tests that
 * make such changes put the starting state back at their end. The main function builds the
 * application and the services before the tests run.
 */
#include "core/kactionlist.h"
#include "network/knetwork.h"
#include "testmainapp.h"
#include "users/kuser.h"

#include <QAction>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

// The program-wide actions as the application object makes them.
class tst_KActionList : public QObject
{
    Q_OBJECT

    static KActionList *list() { return TestMainApp::instance()->actions(); }

    // QIcon has no equality operator, so icons are compared by the pixels they render at 16x16. An
    // icon with nothing to draw gives a null image.
    static QImage image(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the remaining test functions, so none of them
        // dereferences a null list.
        QVERIFY(list());
        // The shared actions answer through the list, never by quitting the test.
        KActionList::setQuitFunction([] {});
    }

    // The ids run from 0 to 54 without a gap, one row per id. An action added to the list needs
    // its own row here, and the out-of-range ids in idOutsideTheListIsNull_data must move with the
    // upper end.
    void itemActions_data()
    {
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QString>("text");
        // A resource path, or "userA" (a refused invitation) and "userB" (a contact).
        QTest::addColumn<QString>("icon");
        // True where the action must carry the standard Delete key. This does not follow from the
        // icon: rows 30 and 35 both use delete.png, but only 35 has the key, and userA goes
        // without it in row 32 and with it in row 47.
        QTest::addColumn<bool>("deleteKey");
        const struct
        {
            qint32 id;
            const char *text;
            const char *icon;
            bool deleteKey;
        } rows[] = {
            {0, "Open with shell", ":/actions/open", false},
            {1, "Go to his location", ":/actions/gotolocation.png", false},
            {2, "Share on Facebook", ":/actions/facebook", false},
            {3, "Parent folder", ":/actions/parentfolder", false},
            {4, "Browse folder", ":/actions/browse.png", false},
            {5, "Delete", ":/actions/delete.png", true},
            {6, "Rename", ":/actions/rename.png", false},
            {7, "Customize", ":/actions/customize", false},
            {8, "Start download", ":/actions/download", false},
            {9, "Modify shared folder", ":/actions/editfolder", false},
            {10, "Set as folder thumbnail", ":/actions/setasfolderthumbnail", false},
            {11, "Unshare folder", ":/actions/delete.png", true},
            {12, "Share new folder", ":/actions/createcontainer.png", false},
            {13, "Create new directory", ":/actions/createcontainer.png", false},
            {14, "Upload files", ":/actions/uploadobject", false},
            {15, "Pause upload", ":/actions/pauseupload", false},
            {16, "Resume upload", ":/actions/resumeupload", false},
            {17, "Delete upload", ":/actions/delete.png", true},
            {18, "Pause download", ":/actions/pausedownload", false},
            {19, "Resume download", ":/actions/resumedownload", false},
            {20, "Delete download", ":/actions/delete.png", true},
            {21, "Play download", ":/actions/play.png", false},
            {22, "Upload now", ":/actions/resumeupload", false},
            {23, "Shutdown computer when transfer is completed", ":/actions/shutdownatend.png", false},
            {24, "Cancel shutdown", ":/actions/cancelshutdownatend.png", false},
            {25, "Pause transfers", ":/actions/pausedownload", false},
            {26, "Resume transfers", ":/actions/resumedownload", false},
            {27, "Delete transfers", ":/actions/delete.png", true},
            {28, "Add new contact into the category", ":/actions/inviteuser.png", false},
            {29, "Edit category", ":/actions/rename.png", false},
            {30, "Delete category", ":/actions/delete.png", false},
            {31, "Accept all invitations", ":/actions/acceptuser.png", false},
            {32, "Refuse all invitations", "userA", false},
            {33, "Add new contact into the community", ":/actions/inviteuser.png", false},
            {34, "Edit community", ":/actions/rename.png", false},
            {35, "Delete community", ":/actions/delete.png", true},
            {36, "Leave community", ":/actions/delete.png", true},
            {37, "Cancel invitation", ":/actions/delete.png", true},
            {38, "View user", "userB", false},
            {39, "Browse folders", ":/actions/browse.png", false},
            {40, "Send message", ":/actions/sendmessage.png", false},
            {41, "Edit my profile", ":/actions/editmydetails", false},
            {42, "Edit my message", ":/actions/editmydetails", false},
            {43, "Rename user", ":/actions/rename.png", false},
            {44, "Edit note", ":/actions/editdetails.png", false},
            {45, "Delete user", ":/actions/delete.png", true},
            {46, "Accept invitation", ":/actions/acceptuser.png", false},
            {47, "Refuse invitation", "userA", true},
            {48, "Cancel banishment", ":/actions/delete.png", true},
            {49, "Remove invitation", ":/actions/delete.png", true},
            {50, "Invite again the user", ":/actions/inviteuser.png", false},
            {51, "Modify the invitation", ":/actions/rename.png", false},
            {52, "Accept invitations", ":/actions/acceptuser.png", false},
            {53, "Refuse invitations", "userA", true},
            {54, "Delete users", ":/actions/delete.png", true},
        };
        // The values must be streamed in the order and with the exact types of the columns
        // declared above, hence the conversion from const char * to QString. The id is also the
        // row name, so a single case such as itemActions:5 can be run alone.
        for (const auto &row : rows)
            QTest::addRow("%d", row.id) << row.id << QString::fromLatin1(row.text) << QString::fromLatin1(row.icon)
                                        << row.deleteKey;
    }

    void itemActions()
    {
        QFETCH(qint32, id);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(bool, deleteKey);
        QAction *action = list()->action(id);
        QVERIFY(action);
        // The list is the QObject parent, so it owns the action and callers must not delete what
        // action() returns.
        QCOMPARE(action->parent(), list());
        QCOMPARE(action->text(), text);
        QIcon expected;
        if (icon == QLatin1String("userA"))
            expected = KUser::userIcon(48, 8, GenderMale);
        else if (icon == QLatin1String("userB"))
            expected = KUser::userIcon(16, 12, GenderMale);
        else
            expected = QIcon(icon);
        // Two null images compare equal, so without this check a mistyped resource path would pass
        // whenever the action's icon is missing too.
        QVERIFY2(!image(expected).isNull(), qPrintable(icon));
        QCOMPARE(image(action->icon()), image(expected));
        // Rows without the key expect an empty sequence, so a stray shortcut fails as well as a
        // missing one.
        QCOMPARE(action->shortcut(), deleteKey ? QKeySequence(QKeySequence::Delete) : QKeySequence());
        // The action carries its own id as data, and the signal checked below must report the same
        // value.
        QCOMPARE(action->data(), QVariant(id));
        QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QVERIFY(action->isEnabled() && action->isVisible() && !action->isCheckable());

        // Triggered with no view shown, it only says so.
        QSignalSpy triggered(list(), &KActionList::actionTriggered);
        // The spy has to exist before this call, since it records only emissions made after its
        // construction. The count is read without running an event loop, so the signal must be
        // emitted during trigger().
        action->trigger();
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(triggered.first().first(), QVariant(id));
    }

    void programWideActions()
    {
        // QVERIFY leaves the function on failure, so the pointers are known to be non-null before
        // they are used below.
        QVERIFY(KActionList::aQuit && KActionList::aOpen && KActionList::aCloseNetwork
                && KActionList::aOpenDownloadsFolder);
        QCOMPARE(KActionList::aQuit->text(), QStringLiteral("Quit"));
        QCOMPARE(KActionList::aQuit->menuRole(), QAction::QuitRole);
        QVERIFY(!image(KActionList::aQuit->icon()).isNull());
        QCOMPARE(KActionList::aOpen->text(), QStringLiteral("Open TessaLoom"));
        QVERIFY(KActionList::aOpen->icon().isNull());
        QCOMPARE(KActionList::aCloseNetwork->text(), QStringLiteral("Disconnect"));
        QCOMPARE(KActionList::aOpenDownloadsFolder->text(), QStringLiteral("Downloads"));
        QCOMPARE(KActionList::aOpenDownloadsFolder->toolTip(), QStringLiteral("Show downloads folder with explorer"));
        QVERIFY(!KActionList::aOpenDownloadsFolder->icon().pixmap(32, 32).isNull());
        for (QAction *action :
             {KActionList::aQuit, KActionList::aOpen, KActionList::aCloseNetwork, KActionList::aOpenDownloadsFolder}) {
            QCOMPARE(action->parent(), list());
            QVERIFY(action->shortcut().isEmpty());
            // An invalid variant sets these apart from the item actions, which hold an id here, 0
            // included.
            QVERIFY(!action->data().isValid());
            // WindowShortcut is the QAction default, unlike the narrower context the item actions
            // are given.
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        }

        // None of them speaks for an item.
        QSignalSpy triggered(list(), &KActionList::actionTriggered);
        KActionList::aOpenDownloadsFolder->trigger();
        QCOMPARE(triggered.size(), 0);
    }

    // Walks the network through a full cycle and expects the action to be enabled in Opened alone.
    // Each check directly follows setState(), so the update must not wait for the event loop.
    void disconnectFollowsTheNetwork()
    {
        KNetwork *network = TestMainApp::instance()->network();
        QVERIFY(network->isClosed());
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
        network->setState(KNetwork::Opening);
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
        network->setState(KNetwork::Opened);
        QVERIFY(KActionList::aCloseNetwork->isEnabled());
        network->setState(KNetwork::Closing);
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
        // Besides checking the last step, this returns the shared network to the closed state the
        // test requires at its start.
        network->setState(KNetwork::Closed);
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
    }

    void idOutsideTheListIsNull_data()
    {
        QTest::addColumn<qint32>("id");
        // -1 and 55 are the nearest ids on either side of the valid range 0 to 54, where an
        // off-by-one bound check would show.
        QTest::newRow("-1") << qint32(-1);
        QTest::newRow("55") << qint32(55);
        QTest::newRow("large") << qint32(1 << 30);
    }

    void idOutsideTheListIsNull()
    {
        QFETCH(qint32, id);
        // Each call consumes one expected warning, so it is repeated before cloneAction(). An
        // expected message that never arrives also fails the test, which makes the warning itself
        // part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no action with the id")));
        QVERIFY(!list()->action(id));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no action with the id")));
        QObject owner;
        QVERIFY(!list()->cloneAction(id, &owner));
        // A failed clone must not leave a half-made action behind under the given owner.
        QVERIFY(owner.children().isEmpty());
    }

    void cloneKeepsShortcutAndData()
    {
        // Owns the copy and deletes it when the function ends, also when a failing check returns
        // early.
        QObject owner;
        QAction *copy = list()->cloneAction(ActionDelete, &owner);
        QVERIFY(copy);
        QCOMPARE(copy->parent(), &owner);
        QCOMPARE(copy->text(), QStringLiteral("Delete"));
        QCOMPARE(image(copy->icon()), image(list()->action(ActionDelete)->icon()));
        QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Delete));
        QCOMPARE(copy->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QCOMPARE(copy->data(), QVariant(qint32(ActionDelete)));

        QSignalSpy triggered(list(), &KActionList::actionTriggered);
        // The copy does not report through the list: a caller that clones an action has to connect
        // to the copy's own signal.
        copy->trigger();
        QCOMPARE(triggered.size(), 0);
        // Later changes of the shared action stay with it.
        list()->action(ActionDelete)->setText(QStringLiteral("Changed"));
        QCOMPARE(copy->text(), QStringLiteral("Delete"));
        // The action is shared, and the itemActions row for "Delete" expects this text.
        list()->action(ActionDelete)->setText(QStringLiteral("Delete"));
    }
};

// Construction order matters: icons need a running QGuiApplication, and the tests need the
// services. Destruction goes the other way, so the services are gone before the application
// object. The exit code is 0 only when no test failed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KActionList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kactionlist.moc"
