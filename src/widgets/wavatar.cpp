#include "widgets/wavatar.h"

#include "core/kobject.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {
const QSize kAvatarSize(81, 81);
} // namespace

WAvatar::WAvatar(const QString &path, QWidget *parent)
    : WLabelMovie(3, parent)
{
    setUp();
    setObjectUrl(path);
}

WAvatar::WAvatar(KObject *object, QWidget *parent)
    : WLabelMovie(3, parent)
    , mObject(object)
{
    setUp();
    updateMovie();
    if (object)
        connect(object, &KObject::avatarDataChanged, this, &WAvatar::updateMovie);
}

void WAvatar::setUp()
{
    connect(this, &WLabelMovie::clicked, this, &WLabelMovie::browse);
    setFixedSize(kAvatarSize);
}

void WAvatar::setObjectUrl(const QString &path)
{
    // Paths name objects of the signed-in network; until it resolves them, a path names
    // nothing and the picture shown stays.
    Q_UNUSED(path);
    setObject(nullptr);
}

void WAvatar::setObject(KObject *object)
{
    if (object == mObject)
        return;
    if (mObject) {
        disconnect(mObject, &KObject::avatarDataChanged, this, &WAvatar::updateMovie);
        if (mObject->isMine()) {
            setToolTip(QString());
            setReadOnly(true);
        }
    }
    mObject = object;
    if (!object)
        return;
    connect(object, &KObject::avatarDataChanged, this, &WAvatar::updateMovie);
    updateMovie();
    update();
}

void WAvatar::updateMovie()
{
    bool pending = false;
    const QByteArray data = mObject ? mObject->avatarData(&pending) : QByteArray();
    if (pending)
        return;
    setMovie(data, QByteArray());
}

void WAvatar::contextMenuEvent(QContextMenuEvent *event)
{
    // Changing my own avatar needs its upload, which the program does not have yet.
    event->ignore();
}
