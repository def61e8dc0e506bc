/*
 * Shows a sign-out in progress and also sets off the closing of the network. The constructor
 * starts an avatar download; when that ends, with or without a picture, getAvatarDone asks the
 * network to close, and networkStateChanged follows the state until it can show the final text and
 * start the timer that closes the window. sClose is shared by all windows and, when set, takes the
 * place of the network's own close.
 */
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
    // Made before the early return below, so closeTimer() is valid even when there is no open
    // network; networkStateChanged starts it.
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
    connect(&mAvatarCommand, &KServerCommand::done, this, &WCloseNetwork::getAvatarDone);
    // The download waits its turn on the low-priority queue: the network closes after it.
    if (const KUserMe *me = KUserMe::me(); me && !me->name().isEmpty())
        mAvatarCommand.startCommand(me->name());
    else
        QTimer::singleShot(0, this, &WCloseNetwork::getAvatarDone);
    connect(net, &KNetwork::stateChanged, this, &WCloseNetwork::networkStateChanged);
}

WCloseNetwork::~WCloseNetwork()
{
    // An aborted download still says done(): nobody is left to hear it.
    mAvatarCommand.disconnect(this);
    mAvatarCommand.abort(false);
}

void WCloseNetwork::getAvatarDone()
{
    const QByteArray data = mAvatarCommand.data();
    // Without a user name no command was started and there is no data; the default picture for the
    // gender held by the command is shown then.
    if (!data.isEmpty())
        mAvatarLabel->setMovie(data, mAvatarCommand.format());
    else
        mAvatarLabel->setMovie(KUser::defaultAvatar(static_cast<EUserGender>(mAvatarCommand.gender())),
                               KCmdGetAvatar::avatarFormat());
    KNetwork *net = network();
    // The network may have closed while the picture was loading, and then there is nothing left to
    // close.
    if (!net || !net->isOpened())
        return;
    if (sClose)
        sClose();
    else
        net->close();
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
    // While the network is still Closing the window waits; a change to another state not handled
    // above ends it at once.
    if (net->state() != KNetwork::Closing)
        close();
}
