#include "network/ui/wclosenetwork.h"

#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "users/kuser.h"
#include "users/kuserme.h"
#include "widgets/wlabelmovie.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
const int kCloseDelayMs = 2000;
std::function<void()> sClose;

KNetwork *network()
{
    KMain *app = KMain::instance();
    return app ? app->network() : nullptr;
}
} // namespace

void WCloseNetwork::setCloseFunction(std::function<void()> close)
{
    sClose = std::move(close);
}

WCloseNetwork::WCloseNetwork(QWidget *parent)
    : WDialog(parent, DELETE_ON_CLOSE | MODAL | NO_BUTTONS)
{
    mAvatarLabel = new WLabelMovie(3, this);
    mAvatarLabel->setFixedSize(81, 81);
    mAvatarLabel->setMovie(KUser::defaultAvatar(GenderUnknown), "png");
    setSideWidget(mAvatarLabel);
    new QVBoxLayout(this);
    setTitle(tr("Disconnection"));
    setMinimumSize(300, 200);
    mCloseTimer = new QTimer(this);
    mCloseTimer->setSingleShot(true);
    mCloseTimer->setInterval(kCloseDelayMs);
    connect(mCloseTimer, &QTimer::timeout, this, &QWidget::close);
    show();

    KNetwork *net = network();
    if (!net || !net->isOpened()) {
        reject();
        return;
    }
    startProgress(tr("Disconnecting..."), QDialogButtonBox::NoButton);
    connect(net, &KNetwork::stateChanged, this, &WCloseNetwork::networkStateChanged);
    // The avatar of the signed-in user would be fetched first; until avatars are
    // downloaded, the built-in picture for my gender shows, after the dialog is up.
    QTimer::singleShot(0, this, &WCloseNetwork::getAvatarDone);
}

void WCloseNetwork::getAvatarDone()
{
    const KUserMe *me = KUserMe::me();
    mAvatarLabel->setMovie(KUser::defaultAvatar(me ? me->gender() : GenderUnknown), "png");
    KNetwork *net = network();
    if (!net || !net->isOpened())
        return;
    if (sClose)
        sClose();
    else
        QMetaObject::invokeMethod(net, "close");
}

void WCloseNetwork::networkStateChanged()
{
    KNetwork *net = network();
    if (!net)
        return;
    if (isInProgress() && net->isClosed()) {
        finishProgress(tr("Disconnected"), QDialogButtonBox::NoButton);
        mCloseTimer->start();
        return;
    }
    if (net->state() != KNetwork::Closing)
        close();
}
