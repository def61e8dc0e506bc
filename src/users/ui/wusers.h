#pragma once
#include "mainwindow/ui/wpagetab.h"

class QAction;
class WToolBar;
class WView;

// The contacts page (paths of the page "users"): the users of a group, a quorl or a
// pseudo-set in an item browser, with two display filters, "Show unconnected users" and
// "Show invited users", remembered per shown set.
class WUsers : public WPageTab
{
    Q_OBJECT
public:
    explicit WUsers(QWidget *parent = nullptr);
    ~WUsers() override;

    WView *view() const { return mView; }
    WToolBar *toolBar() const { return mToolBar; }
    QAction *unconnectedEntry() const { return mUnconnected; }
    QAction *invitedEntry() const { return mInvited; }
    qint32 shownId() const { return mShownId; }

public slots:
    void setPath(const QString &path, const QVariant &argument) override;
    void setPath(const QString &path) { setPath(path, QVariant()); }
    void updateFilter();
    void updateActions();

private:
    WToolBar *mToolBar;
    WView *mView;
    QAction *mSeparator;
    QAction *mUnconnected;
    QAction *mInvited;
    qint32 mShownId = 0;
};
