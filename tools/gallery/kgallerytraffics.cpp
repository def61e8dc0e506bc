#include "kgallery.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficitemmodel.h"
#include "transfers/ktrafficitemproxymodel.h"
#include "transfers/ui/wtraffics.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "widgets/wtreeview.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDomDocument>
#include <QItemSelectionModel>
#include <QStandardPaths>

namespace {

// An upload of the picture: its classes are not the page's business, only its kind,
// sizes and state are.
class KGalleryUpload : public KTrafficItem
{
public:
    KGalleryUpload(TrafficKind kind, bool userStarted, const QString &path, KUserAccepted *user,
                   KNetworkTraffic *traffic, qint64 total, qint64 done)
        : KTrafficItem(kind, userStarted, path, user, traffic)
        , mTotal(total)
        , mDone(done)
    { }
    qint64 size() const override { return mTotal; }
    qint64 doneBytes() const override { return mDone; }

private:
    qint64 mTotal;
    qint64 mDone;
};

KUserAccepted *contact(KNetwork *network, int id)
{
    return qobject_cast<KUserAccepted *>(network->users()->userById(id));
}

// One transfer of every state: a file from two contacts, running, queued, paused,
// aborted and completed downloads, an upload and a push, and a stream to a browser.
void seed(KNetwork *network)
{
    KNetworkTraffic *traffic = network->traffic();
    if (!traffic || !traffic->trafficItems().isEmpty())
        return;
    // The contacts of the network shown, or two of the picture's own.
    KUserAccepted *bob = contact(network, 7);
    KUserAccepted *carol = contact(network, 8);
    if (!bob || !carol) {
        network->updateObjectFromXml(galleryXml(
            QStringLiteral("<accepteduser><id>2</id><name>bob</name><version>3.2.0</version></accepteduser>")));
        network->updateObjectFromXml(galleryXml(
            QStringLiteral("<accepteduser><id>3</id><name>carol</name><version>3.1.4</version></accepteduser>")));
        bob = contact(network, 2);
        carol = contact(network, 3);
    }
    if (!bob || !carol)
        return;
    bob->setState(StateConnected, 0);
    carol->setState(StateConnected, 0);
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("tl_gallery_downloads"));
    QDir().mkpath(folder);
    const QDateTime date(QDate(2026, 11, 3), QTime(18, 20), Qt::UTC);
    const auto download = [&](const QString &name, KUserAccepted *from, qint64 size, qint64 done) {
        auto *file = KTrafficDownloadFile::create(
            QDir(folder).filePath(name), QStringLiteral("\\\\") + from->name() + QStringLiteral("\\Shared\\") + name,
            from, size, date, QString(), traffic);
        if (done > 0)
            file->setBlocks({{0, done}});
        return file;
    };
    KTrafficDownloadFile *holidays = download(QStringLiteral("Holidays 2026.zip"), bob, 734003200, 308281344);
    holidays->addSource(new KTrafficDownloadSource(QStringLiteral("\\\\carol\\Pictures\\Holidays 2026.zip"), carol,
                                                   date, QString(), holidays));
    for (KTrafficDownloadSource *source : holidays->sources())
        source->setState(KTrafficItem::Downloading);
    holidays->sources().first()->setReceived(201326592);
    holidays->sources().last()->setReceived(106954752);
    traffic->setShutdownWhenCompleted(holidays);

    download(QStringLiteral("Quarterly report.pdf"), carol, 2411724, 0)
        ->sources()
        .first()
        ->setState(KTrafficItem::QueuedByRemote);
    download(QStringLiteral("Concert.mp3"), bob, 8912896, 3145728)
        ->sources()
        .first()
        ->setState(KTrafficItem::Aborted, KTrafficItem::Paused);
    download(QStringLiteral("Old backup.iso"), carol, 681574400, 52428800)
        ->sources()
        .first()
        ->setState(KTrafficItem::Aborted, KTrafficItem::FileNotFound | KTrafficItem::ByPeer);
    // A folder download, open on its files.
    const QString tripFolder = QDir(folder).filePath(QStringLiteral("Trip photos"));
    QDir().mkpath(tripFolder);
    auto *trip = new KTrafficDownloadDirectory(tripFolder, QStringLiteral("\\\\bob\\Shared\\Trip photos"), bob,
                                               QString(), traffic);
    traffic->addTrafficItem(trip);
    // Files of the same names in its subfolders: each row says its folder.
    const qint32 tripStates[] = {KTrafficItem::Downloading, KTrafficItem::QueuedByMe, KTrafficItem::Completed,
                                 KTrafficItem::QueuedByMe};
    int n = 0;
    for (const QString &name : {QStringLiteral("Day 1/Beach.jpg"), QStringLiteral("Day 2/Beach.jpg"),
                                QStringLiteral("Map.png"), QStringLiteral("Day 2/Harbour/Beach.jpg")}) {
        KTrafficDownloadFile *file = trip->addFile(
            QDir(tripFolder).filePath(name),
            QStringLiteral("\\\\bob\\Shared\\Trip photos\\") + QString(name).replace(u'/', u'\\'), 3145728, date);
        if (file)
            file->sources().first()->setState(tripStates[n]);
        ++n;
    }
    KTrafficDownloadFile *recipes = download(QStringLiteral("Recipes.odt"), bob, 183500, 183500);
    recipes->sources().first()->setState(KTrafficItem::Completed);

    auto *upload = new KGalleryUpload(KTrafficItem::Upload, false, QStringLiteral("\\\\alice\\Music\\Live set.flac"),
                                      carol, traffic, 41943040, 12582912);
    traffic->addTrafficItem(upload);
    upload->setState(KTrafficItem::Uploading);
    // Two files of one name from two folders of mine.
    for (const char *folderName : {"Live", "Studio"}) {
        auto *track =
            new KGalleryUpload(KTrafficItem::Upload, false,
                               QStringLiteral("\\\\alice\\Music\\%1\\track01.flac").arg(QLatin1String(folderName)), bob,
                               traffic, 31457280, folderName[0] == 'L' ? 31457280 : 4194304);
        traffic->addTrafficItem(track);
        track->setState(folderName[0] == 'L' ? KTrafficItem::Completed : KTrafficItem::Uploading);
    }
    auto *push = new KGalleryUpload(KTrafficItem::Upload, true, QStringLiteral("\\\\bob\\Inbox\\Slides.odp"), bob,
                                    traffic, 5242880, 0);
    traffic->addTrafficItem(push);
    push->setState(KTrafficItem::QueuedByMe);
    // The media server's answers: a running download streamed to a player here, and a
    // folder zipped for a browser behind the relay.
    auto *stream =
        new KTrafficHttpUpload(QStringLiteral("Trip.mkv.downloading"), QStringLiteral("127.0.0.1"), 367001600, traffic);
    stream->setStreaming(true);
    stream->setTransferred(91750400);
    auto *zipped =
        new KTrafficHttpUpload(QStringLiteral("Music.zip"), QStringLiteral("198.51.100.23"), 52428800, traffic);
    zipped->setZipName(QStringLiteral("Music.zip ( Live/track01.mp3 )"));
    zipped->setTransferred(20971520);
    for (KTrafficItem *item : traffic->trafficItems())
        item->emit_modified();
}

QWidget *trafficsPage(int filter, const QString &selected = QStringLiteral("Holidays"))
{
    // The page shows the transfers of the application object's network.
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->isOpened() || !network->traffic())
        network = galleryNetwork(true);
    seed(network);
    auto *page = new WTraffics;
    page->resize(980, 640);
    page->filterGroup()->actions().at(filter)->trigger();
    page->view()->expandAll();
    // The transfer named is selected: its actions in the tool bar, its progress below. It is
    // looked for under every category, whichever sorts first.
    for (int category = 0; category < page->proxy()->rowCount(); ++category) {
        const QModelIndex parent = page->proxy()->index(category, 0);
        for (int row = 0; row < page->proxy()->rowCount(parent); ++row) {
            const QModelIndex index = page->proxy()->index(row, 0, parent);
            if (index.data().toString().startsWith(selected)) {
                page->view()->selectionModel()->select(index,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                page->view()->setCurrentIndex(index);
            }
        }
    }
    page->updateSelectionActions();
    return page;
}

} // namespace

void addTrafficPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("traffics_all"), [] { return trafficsPage(0); }, 700);
    gallery.add(
        QStringLiteral("traffics_inprogress_completed"), [] { return trafficsPage(1); }, 700);
    gallery.add(
        QStringLiteral("traffics_inprogress_queued_completed"), [] { return trafficsPage(2); }, 700);
    // An audio download with bytes received selected: "Play download" among its actions.
    gallery.add(
        QStringLiteral("traffics_play_download"), [] { return trafficsPage(0, QStringLiteral("Concert")); }, 700);
    // Files of one name in several folders, a folder download's and my uploads': each row
    // says its folder beside its name.
    gallery.add(
        QStringLiteral("traffics_same_names"), [] { return trafficsPage(0, QStringLiteral("track01")); }, 700);
}
