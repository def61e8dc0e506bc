#pragma once
// The inline object() needs the whole type to leave its guarded pointer.
#include "core/kobject.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KItem;
class QAction;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class WProgress;
class WToolBar;

// Base of the user and group profiles: the shown object, a tool bar with one button per
// action the object offers, and a scrolling content column that starts with a notice.
class WObjectProfile : public QWidget
{
    Q_OBJECT
public:
    explicit WObjectProfile(QWidget *parent = nullptr);
    ~WObjectProfile() override;

    // Follows the object's action list; the caller rebuilds the tool bar afterwards.
    void setObject(KObject *object);
    KObject *object() const { return mObject; }

    QVBoxLayout *contentLayout() const { return mContentLayout; }
    WProgress *progress() const { return mProgress; }
    WToolBar *toolBar() const { return mToolBar; }
    QLabel *notice() const { return mNotice; }
    void setNotice(const QString &text);
    void setNoticeVisible(bool visible);

    // Brings the tool bar in line with a list of action ids: buttons that stay keep their
    // place and their action object, new ones go at the end.
    void setActions(const QList<int> &actionIds);

public slots:
    virtual void doAction(int actionId);
    virtual void refreshActions();
    void updateActions();
    void invokeDoAction(QAction *action);

private:
    QPointer<KObject> mObject;
    WToolBar *mToolBar = nullptr;
    QScrollArea *mScroll = nullptr;
    WProgress *mProgress = nullptr;
    QLabel *mNotice = nullptr;
    QVBoxLayout *mContentLayout = nullptr;
};
