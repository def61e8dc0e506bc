#include "widgets/wavatar.h"

#include "core/kobject.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/kcurrentnetwork.h"
#include "users/kuser.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"

#include <QContextMenuEvent>
#include <QMenu>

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

WAvatar::~WAvatar()
{
    // An aborted upload still says done(): nobody is left to hear it.
    mCmdPutAvatar.disconnect(this);
}

void WAvatar::setUp()
{
    connect(this, &WLabelMovie::fileDropped, this, &WAvatar::putNewAvatar);
    connect(this, &WLabelMovie::clicked, this, &WLabelMovie::browse);
    setFixedSize(KCmdPutAvatar::avatarSize());
    connect(&mCmdPutAvatar, &KServerCommand::done, this, &WAvatar::on_mCmdPutAvatar_done);
}

void WAvatar::setObjectUrl(const QString &path)
{
    KObject *object = KCurrentNetwork::objectFromPath(path);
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
    // A path that names nothing keeps the picture shown.
    if (!object)
        return;
    connect(object, &KObject::avatarDataChanged, this, &WAvatar::updateMovie);
    if (object->isMine()) {
        setToolTip(tr("Drop a picture"));
        setReadOnly(false);
    }
    updateMovie();
    update();
}

void WAvatar::updateMovie()
{
    // A user's default picture is drawn from its file; its bytes, whose encoding loads
    // every image-format plugin, are made only when something asks for them.
    if (auto *user = qobject_cast<KUser *>(mObject.data()); user && user->avatarVersion() == 0) {
        const EUserGender gender = user->gender();
        const QString file = KUser::defaultAvatarFile(gender);
        if (!file.isEmpty()) {
            setBuiltInMovie(
                file, [gender] { return KUser::defaultAvatar(gender); }, KCmdGetAvatar::avatarFormat());
            return;
        }
    }
    bool pending = false;
    const QByteArray data = mObject ? mObject->avatarData(&pending) : QByteArray();
    if (pending)
        return;
    setMovie(data, QByteArray());
}

void WAvatar::putNewAvatar(const QString &path)
{
    // Only my own objects take a new picture, however the file came.
    if (!mObject || !mObject->isMine())
        return;
    setMovieFile(QStringLiteral(":/icons/updating_16x16.gif"));
    setEnabled(false);
    mCmdPutAvatar.putAvatar(mObject, path);
}

void WAvatar::on_mCmdPutAvatar_done()
{
    setEnabled(true);
    if (mCmdPutAvatar.status() == EServerCommandError::OK)
        return; // the object's new version brings the new picture
    WError::showError(QString(), tr("Cannot update the avatar"), this, nullptr, true);
    updateMovie();
}

void WAvatar::contextMenuEvent(QContextMenuEvent *event)
{
    if (!mObject || !mObject->isMine()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("Modify my avatar"), this, &WLabelMovie::browse);
    menu.exec(event->globalPos());
}
