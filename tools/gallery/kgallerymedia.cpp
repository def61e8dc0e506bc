#include "kgallery.h"

#include "media/kmediaserver.h"
#include "media/kmediaserverclient.h"
#include "media/ui/wdivxplayer.h"
#include "media/ui/wpairbrowser.h"
#include "widgets/wquestion.h"
#include "widgets/wwebview.h"

#include <QMessageBox>

// The question asked when an AVI, DivX or MKV download is to be played and no video
// player is installed.
namespace {

// The plain address's page in the browser, in one of its states.
QWidget *pairingPage(const QString &state)
{
    WWebView *view = WWebView::create(nullptr, false);
    view->resize(560, 260);
    view->setHtml(KMediaServerClient::pairingPageHtml(state));
    return view;
}

} // namespace

void addMediaPictures(KGallery &gallery)
{
    const int webSettle = 2500;
    // The browser's page: waiting for the window's answer with the code, refused because
    // another browser is being let in, and reached without the menu entry.
    gallery.add(
        QStringLiteral("media_pair_page_code"),
        [] { return pairingPage(QStringLiteral("tpShow(tpWords.code, \"482 913\");")); }, webSettle);
    gallery.add(
        QStringLiteral("media_pair_page_busy"),
        [] { return pairingPage(QStringLiteral("tpShow(tpWords.busy, \"\");")); }, webSettle);
    gallery.add(
        QStringLiteral("media_pair_page_refused"),
        [] { return pairingPage(QStringLiteral("tpShow(tpWords.refused, \"\");")); }, webSettle);
    gallery.add(
        QStringLiteral("media_pair_page_closed"),
        [] { return pairingPage(QStringLiteral("tpShow(tpWords.closed, \"\");")); }, webSettle);
    // A browser on this computer asks to be let into the private area; its page shows the
    // same code.
    gallery.add(QStringLiteral("media_pair_browser_question"), [] {
        WQuestion *question = WPairBrowser::createQuestion(QStringLiteral("482 913"), nullptr);
        question->setAttribute(Qt::WA_DeleteOnClose);
        return static_cast<QWidget *>(question);
    });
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
