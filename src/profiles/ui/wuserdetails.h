#pragma once
#include "widgets/wtabdialog.h"

#include <QButtonGroup>
#include <QPointer>

#include <memory>

class KCmdSearchUsers;
class KServerCommand;
class KUserMe;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTextEdit;
class WAvatar;
class WEditNotifications;
class WLinkButton;
class WUserMoreInfos;
struct TUserDetails;

// "My profile": my account's details as the server keeps them, loaded with "SearchUsers"
// by id and saved all at once with "ChangeDetails". Nothing is sent until a load has come
// back with my one record.
class WUserDetails : public WTabDialog
{
    Q_OBJECT
public:
    explicit WUserDetails(QWidget *parent = nullptr);
    ~WUserDetails() override;

    static WUserDetails *showDialog(QWidget *parent);

    KCmdSearchUsers *search() const { return mSearch.get(); }
    QLineEdit *fullNameEdit() const { return mFullName; }
    QComboBox *countryBox() const { return mCountry; }
    QButtonGroup *genderGroup() { return &mGender; }
    QDateEdit *birthDateEdit() const { return mBirthDate; }
    QCheckBox *birthdayBox() const { return mBirthday; }
    QTextEdit *descriptionEdit() const { return mDescription; }
    QComboBox *frequencyBox() const { return mFrequency; }
    WUserMoreInfos *moreInfos() const { return mMoreInfos; }
    QLineEdit *emailEdit() const { return mEmail; }
    QCheckBox *exDirectoryBox() const { return mExDirectory; }
    QCheckBox *showInNewsBox() const { return mShowInNews; }
    WEditNotifications *notificationsPage() const { return mNotifications; }
    bool isLoaded() const { return mLoaded; }

    // Fills the editors from my record; OK then saves them.
    void setDetails(const TUserDetails &details);
    // The parameters "ChangeDetails" is sent with, in order, from the editors.
    QList<QPair<QString, QString>> detailsParameters() const;

public slots:
    void acceptDetails();
    void updateDetails();
    void changeDone();
    void changePassword();
    void loadDetails();

private:
    QWidget *createPrivatePage();
    QWidget *createNotificationsPage();
    QWidget *createPublicPage();
    QWidget *createDisponibilityPage();
    void createMoreInfoPages();
    void addMoreInfoParams(QList<QPair<QString, QString>> *params) const;

    QPointer<KUserMe> mMe;
    std::unique_ptr<KCmdSearchUsers> mSearch;
    QPointer<KServerCommand> mSave;
    QLineEdit *mFullName = nullptr;
    QComboBox *mCountry = nullptr;
    QButtonGroup mGender;
    QDateEdit *mBirthDate = nullptr;
    QCheckBox *mBirthday = nullptr;
    QTextEdit *mDescription = nullptr;
    QComboBox *mFrequency = nullptr;
    WUserMoreInfos *mMoreInfos = nullptr;
    QLineEdit *mEmail = nullptr;
    QCheckBox *mExDirectory = nullptr;
    QCheckBox *mShowInNews = nullptr;
    WEditNotifications *mNotifications = nullptr;
    WAvatar *mAvatar = nullptr;
    bool mLoaded = false;
};
