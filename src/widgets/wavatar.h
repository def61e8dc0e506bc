#pragma once
#include "core/kobject.h"
#include "network/commands/kcmdputavatar.h"
#include "widgets/wlabelmovie.h"

#include <QPointer>

// The avatar of a server object (user, group, quorl) in the avatar frame, following the
// object's avatar changes. Shown for a navigation path, where my own objects take a new
// picture (dropped, browsed for, or through the menu) and upload it; or for a given
// object, read-only whoever owns it.
class WAvatar : public WLabelMovie
{
    Q_OBJECT
public:
    explicit WAvatar(const QString &path, QWidget *parent = nullptr);
    explicit WAvatar(KObject *object, QWidget *parent = nullptr);
    ~WAvatar() override;

    KObject *object() const { return mObject; }
    void setObjectUrl(const QString &path);
    KCmdPutAvatar *putAvatarCommand() { return &mCmdPutAvatar; }

public slots:
    void updateMovie();
    void putNewAvatar(const QString &path);
    void on_mCmdPutAvatar_done();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setUp();

    QPointer<KObject> mObject;
    KCmdPutAvatar mCmdPutAvatar;
};
