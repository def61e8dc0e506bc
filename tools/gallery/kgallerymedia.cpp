#include "kgallery.h"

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
}
