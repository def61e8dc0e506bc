/*
 * Checks two dialogs that show one page at a time: one switches by a column of buttons, the other
 * walks a chain of pages and keeps a history. For the first, adding pages reshapes the column and
 * the margins, and clicks and setCurrentIndex lead to the same switch. For the second, small pages
 * with settable answers count how often they are initialized, validated and cleaned up. Most
 * wizard tests call it directly without showing it; those for finishing and cancelling show it and
 * wait for the signals.
 */
#include "spin.h"
#include "widgets/wprogress.h"
#include "widgets/wtabdialog.h"
#include "widgets/wtabdialogbutton.h"
#include "widgets/wwizard.h"

#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QWizardPage>
#include <QtTest>

namespace {
// A page whose answers the test sets, counting the wizard's calls.
class TPage : public QWizardPage
{
public:
    // The id given here is what nextId() answers; -1 makes the page a final one.
    TPage(int next, const QString &subTitle)
        : mNext(next)
    {
        setSubTitle(subTitle);
    }

    int nextId() const override { return mNext; }
    bool validatePage() override
    {
        // Counted before the answer is given, so a refused attempt counts as well.
        ++validated;
        return valid;
    }
    void initializePage() override { ++initialized; }
    void cleanupPage() override { ++cleaned; }
    bool isComplete() const override { return complete; }
    // The signal goes out even if the value is unchanged. It is what prompts the wizard to ask
    // isComplete() again; setting the field alone would leave the buttons as they were.
    void setComplete(bool value)
    {
        complete = value;
        emit completeChanged();
    }

    int initialized = 0;
    int cleaned = 0;
    int validated = 0;
    bool valid = true;
    bool complete = true;

private:
    int mNext;
};

// A wizard with a fixed chain of ids 1, 2, 3 and then the end. The page with id n is pages[n - 1].
struct TWizard
{
    WWizard *wizard = new WWizard;
    TPage *pages[3] = {new TPage(2, QStringLiteral("First")), new TPage(3, QStringLiteral("Second")),
                       new TPage(-1, QStringLiteral("Last"))};
    TWizard()
    {
        // The destructor deletes the wizard. If closing deleted it too, the pointer would dangle
        // and be deleted twice.
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        for (int i = 0; i < 3; ++i)
            wizard->setPage(i + 1, pages[i]);
    }
    ~TWizard() { delete wizard; }
    // Asks whether the button was hidden explicitly. isVisible() would be false for every button
    // as long as the wizard itself is not shown.
    bool shown(int which) const { return !wizard->button(which)->isHidden(); }
    bool enabled(int which) const { return wizard->button(which)->isEnabled(); }
    // The default flag belongs to QPushButton, hence the cast. It is not checked at run time, so
    // the helper is meant for buttons that exist and are of that class.
    bool isDefault(int which) const { return static_cast<QPushButton *>(wizard->button(which))->isDefault(); }
};
} // namespace

// The dialogs of several pages: the tab dialog's page buttons and page switching, and the
// wizard's walk through its pages.
class tst_WTabDialog : public QObject
{
    Q_OBJECT

    static QWidget *page(const QString &name)
    {
        auto *label = new QLabel(name);
        // The name lets a test tell which page is on top without keeping a pointer to it.
        label->setObjectName(name);
        return label;
    }

private slots:
    void buttonsShareTheWidestWidth()
    {
        WTabDialog dialog;
        // Taken before the first page is added, because each wider button moves the left margin.
        const int baseLeft = dialog.contentsMargins().left();
        // Three texts whose buttons are narrow, widest and middling, like 80, 120 and 100.
        const QStringList texts = {QStringLiteral("Main"), QStringLiteral("Notifications and sounds"),
                                   QStringLiteral("Advanced tab")};
        QList<int> hints;
        // A button built just for measuring gives the width its text needs by itself, before the
        // dialog evens the widths out.
        for (const QString &text : texts)
            hints.append(WTabDialogButton(QIcon(), text).sizeHint().width());
        // The order of the widths matters: the second page must make the column grow, and the
        // third must not make it shrink.
        QVERIFY(hints[0] < hints[2] && hints[2] < hints[1]);

        QList<int> margins;
        for (const QString &text : texts) {
            dialog.addPage(page(text), QIcon(), text);
            margins.append(dialog.contentsMargins().left());
        }
        // With 80, 120 and 100 the left margin grows by 80, then by 120, and stays at 120 for the
        // third page.
        QCOMPARE(margins, (QList<int>{baseLeft + hints[0], baseLeft + hints[1], baseLeft + hints[1]}));
        QCOMPARE(dialog.leftExtra(), hints[1]);
        // The first button was added while the column was narrow, so this also shows that earlier
        // buttons are widened afterwards.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dialog.pageButton(i)->width(), hints[1]);
            QCOMPARE(dialog.pageButton(i)->minimumWidth(), hints[1]);
            QCOMPARE(dialog.pageButton(i)->maximumWidth(), hints[1]);
        }
        // A column down the left of the panel, 2 pixels apart, the first 4 below its top.
        const QRect column = dialog.pageButtonsRect();
        // With a height of 30 the buttons start 4, 36 and 68 pixels below the top of the column.
        const int h = dialog.pageButton(0)->height();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(dialog.pageButton(i)->pos(), column.topLeft() + QPoint(0, (h + 2) * i + 4));
        // Measured from the base margins, since the contents margins already include the column's
        // width.
        QCOMPARE(column.left(), dialog.baseMargins().left());
        QCOMPARE(column.top(), dialog.baseMargins().top() + dialog.headerHeight());
    }

    void buttonHeightFollowsFontAndIcon()
    {
        WTabDialogButton plain(QIcon(), QStringLiteral("Main"));
        // Two text lines and 2 pixels more: a font height of 15 gives 32.
        QCOMPARE(plain.height(), 2 * plain.fontMetrics().height() + 2);
        // QFontInfo gives the size in pixels even when the application font is set in points,
        // where QFont::pixelSize() would return -1.
        QCOMPARE(plain.font().pixelSize(), QFontInfo(QFont()).pixelSize() + 1);
        QVERIFY(plain.isCheckable());
        QCOMPARE(plain.focusPolicy(), Qt::NoFocus);
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        WTabDialogButton withIcon{QIcon(picture), QStringLiteral("Main")};
        QCOMPARE(withIcon.sizeHint().width(), plain.sizeHint().width() + 16);
    }

    void firstPageShowsAndClicksSwitch()
    {
        WTabDialog dialog;
        QSignalSpy changed(&dialog, &WTabDialog::currentChanged);
        dialog.addPage(page(QStringLiteral("one")), QIcon(), QStringLiteral("One"));
        dialog.addPage(page(QStringLiteral("two")), QIcon(), QStringLiteral("Two"));
        dialog.addPage(page(QStringLiteral("three")), QIcon(), QStringLiteral("Three"));
        QCOMPARE(dialog.currentIndex(), 0);
        QVERIFY(dialog.pageButton(0)->isChecked());
        // Adding pages may have emitted the signal already; from here the spy counts just the
        // switches made below.
        changed.clear();

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.pageButton(2), Qt::LeftButton);
        QCOMPARE(dialog.currentIndex(), 2);
        QCOMPARE(dialog.stackedLayout()->currentWidget()->objectName(), QStringLiteral("three"));
        QVERIFY(dialog.pageButton(2)->isChecked());
        QVERIFY(!dialog.pageButton(0)->isChecked());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 2);

        // The return value is the index that was current before the call: going from 2 to 1
        // returns 2.
        QCOMPARE(dialog.setCurrentIndex(1), 2);
        QCOMPARE(dialog.currentIndex(), 1);
        QVERIFY(dialog.pageButton(1)->isChecked());
        QCOMPARE(changed.count(), 2);
        // The current index again: returned, nothing changes.
        QCOMPARE(dialog.setCurrentIndex(1), 1);
        QCOMPARE(changed.count(), 2);
    }

    void disabledPageHasDisabledButton()
    {
        WTabDialog dialog;
        dialog.addPage(page(QStringLiteral("one")), QIcon(), QStringLiteral("One"));
        QWidget *locked = page(QStringLiteral("locked"));
        // Disabled before it is added, so that addPage() finds the page in this state and gives it
        // a disabled button.
        locked->setEnabled(false);
        dialog.addPage(locked, QIcon(), QStringLiteral("Locked"));
        QVERIFY(dialog.pageButton(0)->isEnabled());
        QVERIFY(!dialog.pageButton(1)->isEnabled());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.pageButton(1), Qt::LeftButton);
        QCOMPARE(dialog.currentIndex(), 0);
        // A call from code is refused just like the click, and the index that stays current, 0, is
        // returned.
        QCOMPARE(dialog.setCurrentIndex(1), 0);
        QCOMPARE(dialog.currentIndex(), 0);

        dialog.setPageButtonsEnabled(false);
        QVERIFY(!dialog.pageButton(0)->isEnabled());
        // Switching all buttons on reaches the second one too, although it started out disabled.
        dialog.setPageButtonsEnabled(true);
        QVERIFY(dialog.pageButton(0)->isEnabled());
        QVERIFY(dialog.pageButton(1)->isEnabled());
    }

    void flagsOfATabDialog()
    {
        // Made on the heap because of its delete-on-close flag. It is never closed here, so the
        // test deletes it at the end.
        auto *dialog = new WTabDialog;
        QCOMPARE(dialog->flags(), WDialog::DELETE_ON_CLOSE | WDialog::MODAL | WDialog::TAB_LAYOUT);
        QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // The pages stand in a scroll area filling the panel: a page taller than the screen
        // scrolls instead of pushing the buttons off it.
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
        QVERIFY(scroll && scroll->widget()->layout() == dialog->stackedLayout());
        auto *tall = new QWidget;
        // A scroll area does not pass its content's minimum height on, so 2000 pixels of page must
        // leave the dialog's own minimum below 400.
        tall->setMinimumSize(300, 2000);
        dialog->addPage(tall, QIcon(), QStringLiteral("Tall"));
        QVERIFY(dialog->minimumSizeHint().height() < 400);
        delete dialog;
    }

    void wizardWalksForwardAndBack()
    {
        TWizard t;
        WWizard *w = t.wizard;
        QCOMPARE(w->flags(), WDialog::DELETE_ON_CLOSE | WDialog::MODAL | WDialog::WIDE_MARGINS);
        QCOMPARE(w->currentPage(), t.pages[0]);
        // The first page is entered as soon as the pages are set, without the wizard being shown;
        // later pages wait until they are reached.
        QCOMPARE(t.pages[0]->initialized, 1);
        QCOMPARE(t.pages[1]->initialized, 0);
        QCOMPARE(w->subTitle(), QStringLiteral("First"));
        // On the first page Back is disabled but keeps its place in the row.
        QVERIFY(!t.enabled(QWizard::BackButton));
        QVERIFY(t.shown(QWizard::BackButton));
        QVERIFY(t.shown(QWizard::NextButton) && t.enabled(QWizard::NextButton));
        QVERIFY(!t.shown(QWizard::FinishButton));
        QVERIFY(t.isDefault(QWizard::NextButton));

        w->next();
        QCOMPARE(w->currentPage(), t.pages[1]);
        QVERIFY(t.enabled(QWizard::BackButton));
        w->next();
        QCOMPARE(w->currentPage(), t.pages[2]);
        // The history holds the pages left behind and not the current one: standing on 3, it is 1
        // and 2.
        QCOMPARE(w->history(), (QVector<int>{1, 2}));
        QCOMPARE(w->subTitle(), QStringLiteral("Last"));
        // The final page: Finish instead of Next, and the default.
        QVERIFY(t.shown(QWizard::FinishButton) && t.enabled(QWizard::FinishButton));
        QVERIFY(!t.shown(QWizard::NextButton));
        QVERIFY(t.isDefault(QWizard::FinishButton));
        QVERIFY(!t.isDefault(QWizard::NextButton));

        // Back from the third page: the second again, not initialized anew.
        w->back();
        QCOMPARE(w->currentPage(), t.pages[1]);
        // Going back cleans up the page that is left, not the one returned to.
        QCOMPARE(t.pages[2]->cleaned, 1);
        QCOMPARE(t.pages[1]->initialized, 1);
        QCOMPARE(w->history(), (QVector<int>{1}));
        QCOMPARE(w->subTitle(), QStringLiteral("Second"));
        w->next();
        // Page 3 was cleaned up on the way back, so entering it again initializes it a second
        // time.
        QCOMPARE(t.pages[2]->initialized, 2);
    }

    void wizardStaysWhenThePageSaysNo()
    {
        TWizard t;
        t.wizard->next();
        t.pages[1]->valid = false;
        t.wizard->next();
        // The page was asked once and refused, so the wizard neither moves on, nor extends the
        // history, nor touches page 3.
        QCOMPARE(t.pages[1]->validated, 1);
        QCOMPARE(t.wizard->currentPage(), t.pages[1]);
        QCOMPARE(t.wizard->history(), (QVector<int>{1}));
        QCOMPARE(t.pages[2]->initialized, 0);

        // An incomplete page disables Next until it tells otherwise.
        t.pages[1]->setComplete(false);
        QVERIFY(!t.enabled(QWizard::NextButton));
        t.pages[1]->setComplete(true);
        QVERIFY(t.enabled(QWizard::NextButton));
        // A page left behind no longer steers the buttons.
        t.pages[1]->valid = true;
        t.wizard->back();
        t.pages[1]->setComplete(false);
        // The current page is now the first, which is complete. The signal from page 2 must not
        // disable its Next button.
        QVERIFY(t.enabled(QWizard::NextButton));
    }

    void wizardOptionsAndButtons()
    {
        TWizard t;
        WWizard *w = t.wizard;
        // Cancel is the button box's own button, so both ways lead to the same object.
        QCOMPARE(w->button(QWizard::CancelButton), w->buttonBox()->button(QDialogButtonBox::Cancel));
        // Roles this wizard does not offer give a null pointer, which a caller has to check for.
        QVERIFY(!w->button(QWizard::CommitButton));
        QVERIFY(!w->button(QWizard::HelpButton));
        QCOMPARE(w->button(QWizard::BackButton)->text(), QStringLiteral("< &Back"));
        QCOMPARE(w->button(QWizard::NextButton)->text(), QStringLiteral("&Next >"));
        QCOMPARE(w->button(QWizard::FinishButton)->text(), QStringLiteral("&Finish"));
        w->setButtonText(QWizard::FinishButton, QStringLiteral("&Invite"));
        QCOMPARE(w->button(QWizard::FinishButton)->text(), QStringLiteral("&Invite"));
        // There is no Help button to carry the text, so the call must pass without effect.
        w->setButtonText(QWizard::HelpButton, QStringLiteral("ignored"));

        w->setOptions(QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButton);
        QVERIFY(!t.shown(QWizard::CancelButton));
        // The option concerns the last page, so on the first one Back is still there; two steps on
        // it disappears.
        QVERIFY(t.shown(QWizard::BackButton));
        w->next();
        w->next();
        QVERIFY(!t.shown(QWizard::BackButton));
        // Clearing the options takes effect on the current page at once, without a page change.
        w->setOptions({});
        QVERIFY(t.shown(QWizard::BackButton));
        QVERIFY(t.shown(QWizard::CancelButton));
    }

    void wizardShowPageKeepsHistory()
    {
        TWizard t;
        t.wizard->showPage(3);
        QCOMPARE(t.wizard->currentPage(), t.pages[2]);
        QCOMPARE(t.pages[2]->initialized, 1);
        // A direct jump leaves no trace in the history, so Back has nowhere to go and stays
        // disabled.
        QVERIFY(t.wizard->history().isEmpty());
        QVERIFY(!t.enabled(QWizard::BackButton));
        // Asking for the current page or for an unknown id such as 42 changes nothing; a repeated
        // entry would raise the count to 2.
        t.wizard->showPage(3);
        t.wizard->showPage(42);
        QCOMPARE(t.pages[2]->initialized, 1);
        QCOMPARE(t.wizard->currentPage(), t.pages[2]);
    }

    void wizardOverlayPerPage()
    {
        TWizard t;
        WWizard *w = t.wizard;
        w->next();
        QVERIFY(t.enabled(QWizard::BackButton));
        w->startProgress(QStringLiteral("Sending the invitation..."));
        WProgress *overlay = w->pageProgress();
        QVERIFY(overlay);
        // The overlay is a child of the page that was current at the start, so it covers that page
        // and not the whole wizard.
        QCOMPARE(overlay->parentWidget(), t.pages[1]);
        QCOMPARE(overlay->text(), QStringLiteral("Sending the invitation..."));
        QCOMPARE(w->subTitle(), QStringLiteral("Please wait"));
        // While the overlay runs, both directions are blocked, although the page itself is
        // complete and has a page before it.
        QVERIFY(!t.enabled(QWizard::BackButton));
        QVERIFY(!t.enabled(QWizard::NextButton));
        // Over the existing overlay: the same one runs on with the new text.
        w->finishProgress(QStringLiteral("Sent."));
        QCOMPARE(overlay->state(), int(WProgress::FINISHED));
        // Finished, nothing is awaited: the page's own subtitle again.
        QCOMPARE(w->subTitle(), QStringLiteral("Second"));
        w->startProgress(QStringLiteral("Sending again..."));
        QCOMPARE(w->pageProgress(), overlay);
        QCOMPARE(overlay->state(), int(WProgress::RUNNING));
        QCOMPARE(overlay->text(), QStringLiteral("Sending again..."));
        // A second overlay stacked over the first would make this 2.
        QCOMPARE(w->findChildren<WProgress *>().size(), 1);

        QPointer<WProgress> gone(overlay);
        w->deleteProgress();
        // Null without a turn of the event loop, so the overlay is deleted on the spot and not
        // later.
        QVERIFY(gone.isNull());
        QVERIFY(!w->pageProgress());
        // With the overlay gone, the buttons follow the page and the history again.
        QVERIFY(t.enabled(QWizard::BackButton));
        QVERIFY(t.enabled(QWizard::NextButton));
        QCOMPARE(w->subTitle(), QStringLiteral("Second"));
    }

    void wizardFinishAcceptsAfterTheFade()
    {
        TWizard t;
        WWizard *w = t.wizard;
        QSignalSpy accepted(w, &QDialog::accepted);
        // This test clicks real buttons, so the wizard must be on the screen.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
        QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
        QCOMPARE(w->currentPage(), t.pages[2]);
        QTest::mouseClick(w->button(QWizard::FinishButton), Qt::LeftButton);
        // Finish does not accept right away: the count is still 0 after the click, and the signal
        // comes while the event loop runs.
        QCOMPARE(accepted.count(), 0);
        QVERIFY(TestWait::spin([&] { return accepted.count() == 1; }));
        // The wizard can still be asked here because the fixture switched off deletion on close.
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    void wizardCancelRejects()
    {
        TWizard t;
        QSignalSpy rejected(t.wizard, &QDialog::rejected);
        t.wizard->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.wizard));
        QTest::mouseClick(t.wizard->button(QWizard::CancelButton), Qt::LeftButton);
        // The rejection may also arrive after the click has returned, so it is waited for rather
        // than read at once.
        QVERIFY(TestWait::spin([&] { return rejected.count() == 1; }));
    }
};

QTEST_MAIN(tst_WTabDialog)
#include "tst_wtabdialog.moc"
