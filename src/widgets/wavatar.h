#pragma once
#include "core/kobject.h"
#include "widgets/wlabelmovie.h"

#include <QPointer>

// The avatar of a server object (user, group, quorl) in the avatar frame, following the
// object's avatar changes. Shown for a navigation path or for a given object.
class WAvatar : public WLabelMovie
{
    Q_OBJECT
public:
    explicit WAvatar(const QString &path, QWidget *parent = nullptr);
    explicit WAvatar(KObject *object, QWidget *parent = nullptr);

    KObject *object() const { return mObject; }
    void setObjectUrl(const QString &path);

public slots:
    void updateMovie();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setUp();
    void setObject(KObject *object);

    QPointer<KObject> mObject;
};
