#pragma once
#include "profiles/ui/wobjectprofile.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <memory>

class KCmdSearchUsers;
class KUser;
class QGridLayout;
class QLabel;
class WGroupBox;
struct TUserDetails;

// The profile of one user: what the client knows at once (surname, notes, relation), and
// what "SearchUsers" by id brings (public details, presence, tastes, and my own private
// settings when the user is me), under notices on the kind of user.
class WUserProfile : public WObjectProfile
{
    Q_OBJECT
public:
    explicit WUserProfile(QWidget *parent = nullptr);
    ~WUserProfile() override;

    void setPath(const QString &path);
    KUser *user() const;

    // Fills the values that come from the server with one record.
    void showDetails(const TUserDetails &details);

    static QString genderText(int gender);
    // The long date of a last connection, then how long ago in parentheses; empty for none.
    static QString lastConnectionText(const QDate &date);

    KCmdSearchUsers *search() const { return mSearch.get(); }
    QLabel *kindNotice() const { return mKindNotice; }
    QLabel *limitNotice() const { return mLimitNotice; }
    // The value label of a row by its title ("Full name:"), or the directory and news texts
    // by the names "directory" and "news".
    QLabel *value(const QString &row) const { return mValues.value(row); }
    QLabel *flag() const { return mFlag; }
    WGroupBox *section(int index) const { return mSections.value(index); }

public slots:
    void launchUpdate();
    void loadProfile();
    void updateProfile();
    void updateUserType();
    void userDeleted();

private:
    WGroupBox *addSection(const QString &title, const QString &picture, bool nobody, QGridLayout **grid);
    QLabel *addRow(QGridLayout *grid, const QString &title);
    QLabel *noticeLabel(QWidget *container, const QMargins &margins);

    std::unique_ptr<KCmdSearchUsers> mSearch;
    QWidget *mKindContainer = nullptr;
    QLabel *mKindNotice = nullptr;
    QWidget *mLimitContainer = nullptr;
    QLabel *mLimitNotice = nullptr;
    QList<WGroupBox *> mSections;
    QHash<QString, QLabel *> mValues;
    QLabel *mFlag = nullptr;
    QLabel *mCountry = nullptr;
};
