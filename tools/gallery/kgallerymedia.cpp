#include "kgallery.h"

#include "media/kmediaserver.h"
#include "media/ui/wdivxplayer.h"

#include <QMessageBox>

// The question asked when an AVI, DivX or MKV download is to be played and no video
// player is installed.
void addMediaPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("media_videoplayer_question"), [] {
        QMessageBox *box = WDivxPlayer::createQuestion(nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        return static_cast<QWidget *>(box);
    });
    // "Play download" where the desktop names the Videos application for MP3 files and it
    // is not installed, nor any known player; then a player found that did not start.
    gallery.add(QStringLiteral("media_player_not_found"), [] {
        KPlayerLauncher::TPlayer none;
        none.missingDefault = QStringLiteral("Videos");
        QMessageBox *box = WDivxPlayer::createPlayerMessage(
            KMediaServer::playerMessage(none, QStringLiteral("audio/mpeg"), false), nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        return static_cast<QWidget *>(box);
    });
    gallery.add(QStringLiteral("media_player_not_started"), [] {
        KPlayerLauncher::TPlayer player;
        player.name = QStringLiteral("mpv Media Player");
        player.program = QStringLiteral("/usr/bin/mpv");
        QMessageBox *box = WDivxPlayer::createPlayerMessage(
            KMediaServer::playerMessage(player, QStringLiteral("audio/mpeg"), true), nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        return static_cast<QWidget *>(box);
    });
}
