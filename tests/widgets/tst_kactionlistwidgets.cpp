#include "core/kactionlist.h"
#include "testmainapp.h"
#include "widgets/kbuttonaction.h"
#include "spin.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// The program-wide actions in the windows: the Delete key of the view with the focus,
// the tool button of a button action.
class tst_KActionListWidgets : public QObject
{
    Q_OBJECT

    static KActionList *list() { return TestMainApp::instance()->actions(); }

private slots:
    void initTestCase()
    {
        QVERIFY(list());
        KActionList::setQuitFunction([] {});
    }

    // Two views each carry a Delete action; the key reaches only the one with the focus,
    // and a widget outside both gets none.
    void deleteReachesTheFocusedView()
    {
        // Views take the focus but, unlike a line edit, leave the Delete key to shortcuts.
        const auto view = [](QWidget *parent) {
            auto *widget = new QWidget(parent);
            widget->setFocusPolicy(Qt::StrongFocus);
            return widget;
        };
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *users = new QWidget(&window);
        QWidget *usersField = view(users);
        (new QVBoxLayout(users))->addWidget(usersField);
        auto *shares = new QWidget(&window);
        QWidget *sharesField = view(shares);
        (new QVBoxLayout(shares))->addWidget(sharesField);
        QWidget *outside = view(&window);
        layout->addWidget(users);
        layout->addWidget(shares);
        layout->addWidget(outside);
        users->addAction(list()->action(ActionDeleteUser));
        shares->addAction(list()->action(ActionUnshareFolder));
        // A second view with the same action does not make the key ambiguous.
        auto *moreUsers = new QWidget(&window);
        layout->addWidget(moreUsers);
        moreUsers->addAction(list()->action(ActionDeleteUser));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSignalSpy triggered(list(), &KActionList::actionTriggered);
        const auto press = [&](QWidget *focus) {
            focus->setFocus();
            triggered.clear();
            QTest::keyClick(focus, Qt::Key_Delete);
            QList<qint32> ids;
            for (const auto &args : triggered)
                ids << args.first().toInt();
            return ids;
        };
        usersField->setFocus();
        QTRY_VERIFY(usersField->hasFocus());
        QCOMPARE(press(usersField), QList<qint32>{ActionDeleteUser});
        QCOMPARE(press(sharesField), QList<qint32>{ActionUnshareFolder});
        QCOMPARE(press(outside), QList<qint32>{});
    }

    // Only the first tool button made while none exists passes its choices on; a second
    // one beside it does not, so one choice triggers once.
    void buttonActionFirstButton()
    {
        QMenu menu;
        QAction *entry = menu.addAction(QStringLiteral("Entry"));
        QAction wrapped(QStringLiteral("Wrapped"));
        wrapped.setMenu(&menu);
        KButtonAction button(nullptr, &wrapped);
        QSignalSpy fired(&button, &QAction::triggered);

        auto first = std::make_unique<QToolBar>();
        first->addAction(&button);
        auto *firstButton = qobject_cast<QToolButton *>(first->widgetForAction(&button));
        QVERIFY(firstButton);
        QCOMPARE(firstButton->defaultAction(), &wrapped);
        QCOMPARE(firstButton->popupMode(), QToolButton::InstantPopup);
        QVERIFY(firstButton->autoRaise());
        QCOMPARE(button.buttonCount(), 1);

        QToolBar second;
        second.addAction(&button);
        auto *secondButton = qobject_cast<QToolButton *>(second.widgetForAction(&button));
        QVERIFY(secondButton && secondButton != firstButton);
        QCOMPARE(button.buttonCount(), 2);

        emit firstButton->triggered(entry);
        QCOMPARE(fired.size(), 1);
        emit secondButton->triggered(entry);
        QCOMPARE(fired.size(), 1);

        // With the first gone, a button made now is the first again.
        first.reset();
        QCOMPARE(button.buttonCount(), 1);
        second.removeAction(&button);
        QCOMPARE(button.buttonCount(), 0);
        QToolBar third;
        third.addAction(&button);
        auto *thirdButton = qobject_cast<QToolButton *>(third.widgetForAction(&button));
        QVERIFY(thirdButton);
        emit thirdButton->triggered(entry);
        QCOMPARE(fired.size(), 2);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMainApp services;
    tst_KActionListWidgets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kactionlistwidgets.moc"
