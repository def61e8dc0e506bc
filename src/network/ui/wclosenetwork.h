#pragma once
#include "network/commands/kcmdgetavatar.h"
#include "widgets/wdialog.h"

#include <functional>

class WLabelMovie;

// The "Disconnection" window of a sign-out: the user's avatar and a progress text while
// the network closes, "Disconnected", then it closes itself 2 s later. It deletes itself
// when closed; the opener follows its destroyed() signal. Made over a network that is not
// opened, it closes at once.
class WCloseNetwork : public WDialog
{
    Q_OBJECT
public:
    explicit WCloseNetwork(QWidget *parent = nullptr);
    ~WCloseNetwork() override;

    WLabelMovie *avatarLabel() const { return mAvatarLabel; }
    KCmdGetAvatar *avatarCommand() { return &mAvatarCommand; }
    QTimer *closeTimer() const { return mCloseTimer; }

    // How the network is closed; the signed-in network's close by default.
    static void setCloseFunction(std::function<void()> close);

public slots:
    void networkStateChanged();
    void getAvatarDone();

private:
    KCmdGetAvatar mAvatarCommand;
    WLabelMovie *mAvatarLabel = nullptr;
    QTimer *mCloseTimer = nullptr;
};
