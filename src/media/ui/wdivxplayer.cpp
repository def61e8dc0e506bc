/*
 * Builds the message boxes about external video players. Both builders return a hidden box that
 * the caller shows, while askInstall runs its own box to the end and deletes it.
 */
#include "media/ui/wdivxplayer.h"

#include <QMessageBox>

QMessageBox *WDivxPlayer::createQuestion(QWidget *parent)
{
    auto *box =
        new QMessageBox(QMessageBox::Question, tr("${FULLPRODUCTNAME}"),
                        tr("To preview AVI, DivX and MKV videos while they download, a video player such as "
                           "<b>VLC media player</b> is needed, and none was found.<br>Do you want to see how to "
                           "install one?"),
                        QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::RichText);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

QMessageBox *WDivxPlayer::createPlayerMessage(const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Critical, tr("${FULLPRODUCTNAME}"), text, QMessageBox::Close, parent);
    // Plain text: program names and types come from the desktop's files.
    box->setTextFormat(Qt::PlainText);
    return box;
}

bool WDivxPlayer::askInstall(QWidget *parent)
{
    QMessageBox *box = createQuestion(parent);
    // Closing the box or pressing Escape counts as No, its one negative button, so only a real Yes
    // gives true.
    const bool yes = box->exec() == QMessageBox::Yes;
    delete box;
    return yes;
}
