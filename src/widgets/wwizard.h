#pragma once
#include "widgets/wdialog.h"

#include <QMap>
#include <QVector>
#include <QWizard>

class QPushButton;
class QStackedLayout;
class QWizardPage;
class WProgress;

// A dialog that walks through wizard pages with Back, Next and Finish, without QWizard:
// the pages' own initializePage, validatePage, cleanupPage, isComplete, isFinalPage and
// nextId steer it. Each page may be covered by its own busy overlay.
class WWizard : public WDialog
{
    Q_OBJECT
public:
    explicit WWizard(QWidget *parent = nullptr);

    void setPage(int id, QWizardPage *page);
    void showPage(int id);
    QWizardPage *currentPage() const;
    int currentId() const;
    QVector<int> history() const { return mHistory; }
    void setOptions(QWizard::WizardOptions options);
    QWizard::WizardOptions options() const { return mOptions; }
    // QWizard's numbers: 0 Back, 1 Next, 3 Finish, 4 Cancel; null for any other.
    QAbstractButton *button(int which) const;
    void setButtonText(int which, const QString &text);

    void startProgress(const QString &text);
    void finishProgress(const QString &text);
    void deleteProgress();
    WProgress *pageProgress() const { return mPageProgress; }

public slots:
    void back();
    void next();
    void updateButtons();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeCurrent(int id, bool initialize);

    QStackedLayout *mStack = nullptr;
    QMap<int, QWizardPage *> mPages;
    QVector<int> mHistory;
    QWizard::WizardOptions mOptions;
    QPushButton *mBackButton = nullptr;
    QPushButton *mNextButton = nullptr;
    QPushButton *mFinishButton = nullptr;
    WProgress *mPageProgress = nullptr;
};
