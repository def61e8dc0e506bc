/*
 * Drives WInputDialog through its line edit and buttons and watches what it emits. OK sends
 * textValidated with the trimmed text and accepts, Cancel only rejects, and setAcceptSlot() can
 * send OK to another slot of the dialog. The dialog deletes itself when closed, so tests that
 * close it either create it with new or switch that off first.
 */
#include "widgets/winputdialog.h"
#include "spin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The one-line input dialog returns what the user typed, trimmed.
class tst_WInputDialog : public QObject
{
    Q_OBJECT

private slots:
    void reportsTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reported");
        QTest::newRow("blanks around") << QStringLiteral("  back at six \t") << QStringLiteral("back at six");
        QTest::newRow("plain") << QStringLiteral("away") << QStringLiteral("away");
        // Blank input is still reported, once and as an empty string; it doesn't block OK. A null
        // and an empty QString compare as equal here.
        QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    }

    void reportsTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reported);
        QPointer<WInputDialog> dialog = new WInputDialog(QPixmap(), QStringLiteral("Message"), QStringLiteral("Tell"),
                                                         QStringLiteral("&Text:"), 40, QStringLiteral("old"), nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QLineEdit *edit = dialog->lineEdit();
        // The initial text is selected as the dialog appears, so typing replaces it. selectAll()
        // below makes sure of that again, or "old" could stay in front of the typed text.
        QCOMPARE(edit->selectedText(), QStringLiteral("old"));
        QCOMPARE(edit->maxLength(), 40);
        QSignalSpy validated(dialog.data(), &WInputDialog::textValidated);
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(validated.count(), 1);
        QCOMPARE(validated.at(0).at(0).toString(), reported);
        QTRY_COMPARE(accepted.count(), 1);
        QTRY_VERIFY(dialog.isNull());
    }

    void cancelReportsNothing()
    {
        QPointer<WInputDialog> dialog = new WInputDialog(QPixmap(), QStringLiteral("Notes"), QString(),
                                                         QStringLiteral("Notes:"), 100, QString(), nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QSignalSpy validated(dialog.data(), &WInputDialog::textValidated);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        QTest::keyClicks(dialog->lineEdit(), QStringLiteral("hello"));
        dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
        // Waiting for rejected first means the dialog has finished by the time the missing signal
        // is checked.
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(validated.count(), 0);
    }

    void acceptSlotCanBeRerouted()
    {
        WInputDialog dialog(QPixmap(), QStringLiteral("Surname"), QString(), QStringLiteral("Surname:"), 30, QString(),
                            nullptr);
        // This dialog lives on the stack, so closing it must not run delete on it.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy validated(&dialog, &WInputDialog::textValidated);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        // OK now calls reject() in place of the usual handler, so no text is reported and the
        // dialog ends as rejected.
        dialog.setAcceptSlot(SLOT(reject()));
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(validated.count(), 0);
        QCOMPARE(rejected.count(), 1);
    }

    void pictureAndLabel()
    {
        QPixmap picture(48, 48);
        picture.fill(Qt::green);
        WInputDialog with(picture, QStringLiteral("T"), QString(), QStringLiteral("Label <b>x</b>"), 5, QString(),
                          nullptr);
        WInputDialog without(QPixmap(), QStringLiteral("T"), QString(), QStringLiteral("L"), 5, QString(), nullptr);
        QVERIFY(with.sideWidget());
        QVERIFY(!without.sideWidget());
        QVERIFY(with.minimumWidth() >= 300);
        // Only direct children are searched, so a label nested in the side widget can't be taken
        // for the field's label.
        auto *label = with.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(label);
        QCOMPARE(label->buddy(), with.lineEdit());
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(tst_WInputDialog)
#include "tst_winputdialog.moc"
