#pragma once
#include "mainwindow/ui/wpagetab.h"

class QLabel;
class QStackedWidget;
class WGroupProfile;
class WUserProfile;

// The "profile" page: the profile of the user or group a path names, or a line asking for a
// user when the path names a set of users.
class WProfile : public WPageTab
{
    Q_OBJECT
public:
    explicit WProfile(QWidget *parent = nullptr);

    QStackedWidget *stack() const { return mStack; }
    WUserProfile *userProfile() const { return mUserProfile; }
    WGroupProfile *groupProfile() const { return mGroupProfile; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;

private:
    QStackedWidget *mStack = nullptr;
    WUserProfile *mUserProfile = nullptr;
    WGroupProfile *mGroupProfile = nullptr;
    QLabel *mSelectUser = nullptr;
};
