/*
 * Declares the search page, whose validatePage and searchDone share the work: one starts the
 * search, the other receives its end through the wizard.
 */
#pragma once
#include <QWizardPage>

class QCheckBox;
class QLineEdit;
class WJoinQuorl;

// The join wizard's first page: the name, language and activity to search quorls by.
class WJoinQuorlSearch : public QWizardPage
{
    Q_OBJECT
public:
    // Limit in characters on the typed name, before it is trimmed.
    static constexpr int MaxNameLength = 64;

    explicit WJoinQuorlSearch(WJoinQuorl *wizard);

    bool validatePage() override;
    bool isComplete() const override { return true; }
    int nextId() const override;

    QLineEdit *nameEdit() const { return mName; }
    QCheckBox *languageBox() const { return mLanguage; }
    QCheckBox *activeBox() const { return mActive; }

public slots:
    // Called by name from the wizard, so it must remain an invokable slot without arguments.
    void searchDone();

private:
    WJoinQuorl *mWizard;
    QLineEdit *mName = nullptr;
    QCheckBox *mLanguage = nullptr;
    QCheckBox *mActive = nullptr;
};
