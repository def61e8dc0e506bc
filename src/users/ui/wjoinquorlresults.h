/*
 * Declares the page that turns the wizard's results into a selectable list; it holds widgets only
 * and reads the results through the wizard.
 */
#pragma once
#include <QWizardPage>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WJoinQuorl;

// The join wizard's list of the quorls found, with "Search more quorls".
class WJoinQuorlResults : public QWizardPage
{
    Q_OBJECT
public:
    explicit WJoinQuorlResults(WJoinQuorl *wizard);

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    // True while a row is selected, which is what enables the next button.
    bool isComplete() const override;
    int nextId() const override;

    QLabel *countLabel() const { return mCount; }
    QTreeWidget *list() const { return mList; }
    QPushButton *moreButton() const { return mMore; }

public slots:
    void activateItem(QTreeWidgetItem *item);
    void searchNextQuorls();
    void searchDone();

private:
    // Rebuilds the count, the rows and the visibility of the button for more from the wizard's
    // current results.
    void fill();

    WJoinQuorl *mWizard;
    QLabel *mCount = nullptr;
    QTreeWidget *mList = nullptr;
    QPushButton *mMore = nullptr;
};
