#pragma once
#include "network/commands/kcmdsearchusers.h"

#include <QWizardPage>

class QCheckBox;
class QLineEdit;
class WInviteUser;

// The invitation wizard's page that searches users of the program by name ("SearchUsers").
class WInviteUserName : public QWizardPage
{
    Q_OBJECT
public:
    static constexpr int MaxNameLength = 64;
    // Users listed at most per search; the server answers one more when there are more.
    static constexpr int PageSize = 50;

    WInviteUserName(WInviteUser *wizard, const QString &name);
    ~WInviteUserName() override;

    void initializePage() override { }
    bool validatePage() override;
    bool isComplete() const override { return !mSearch.isPending(); }
    int nextId() const override;

    QLineEdit *nameEdit() const { return mNameEdit; }
    QCheckBox *themeBox() const { return mThemeBox; }
    QCheckBox *languageBox() const { return mLanguageBox; }
    QCheckBox *recentBox() const { return mRecentBox; }
    KCmdSearchUsers *search() { return &mSearch; }

public slots:
    void searchDone();

private:
    WInviteUser *mWizard;
    KCmdSearchUsers mSearch;
    bool mNameGiven = false;
    QLineEdit *mNameEdit = nullptr;
    QCheckBox *mThemeBox = nullptr;
    QCheckBox *mLanguageBox = nullptr;
    QCheckBox *mRecentBox = nullptr;
};
