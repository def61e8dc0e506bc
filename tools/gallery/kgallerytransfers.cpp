/*
 * Fills the gallery with pictures of the transfer dialogs: the overwrite question, the countdown,
 * the creation of downloads and the bulk actions. Each entry pairs a name with a function that
 * builds the dialog on request, after preparing what the dialog reads. The overwrite pictures need
 * real files in a temporary folder, the download pictures a shared folder hung under a contact,
 * and the bulk pictures hundreds of transfers in the traffic of the gallery's network. Folder and
 * contact are made once and shared by later pictures.
 */
#include "kgallery.h"

#include "core/kactionid.h"
#include "network/knetwork.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "core/kmainservices.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "transfers/ui/wcountdown.h"
#include "transfers/ui/wcreatedownloads.h"
#include "transfers/ui/woverwrite.h"
#include "transfers/ui/wprogresstraffics.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {
// A download folder with files that the planned downloads would replace.
QTemporaryDir &downloadFolder()
{
    // Made at the first call and kept until the program ends, when the folder and its files are
    // removed; a local one would be gone before the dialog is shown.
    static QTemporaryDir dir;
    return dir;
}

// Describes one incoming file and, if asked, puts a smaller one in its place. The file on disk
// gets a third of the announced size, so the two sides of the question differ: 120000 bytes
// incoming against 40000 present. A file that cannot be opened is skipped silently, and the
// description is returned all the same.
TOverwriteFile planned(const QString &name, qint64 size, bool exists)
{
    TOverwriteFile file;
    file.name = name;
    file.remotePath = QStringLiteral("\\\\bob\\Shared\\") + name;
    file.date = QDateTime(QDate(2026, 11, 2), QTime(18, 40), Qt::UTC);
    file.size = size;
    file.destination = downloadFolder().filePath(name);
    if (exists) {
        // Opening for writing only empties an earlier file, so building the picture again gives
        // the same size.
        QFile f(file.destination);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(int(size / 3), 'x'));
    }
    return file;
}

// A transfer that takes its time, so the bulk dialog is caught half-way.
class SlowTransfer : public KTrafficItem
{
public:
    // There is no contact behind this transfer, the user is null. It starts as uploading, which is
    // the state the pause and delete pictures begin from.
    explicit SlowTransfer(KNetworkTraffic *traffic)
        : KTrafficItem(Upload, true, QStringLiteral("\\\\alice\\Shared\\film.avi"), nullptr, traffic)
    {
        setState(Uploading);
    }
    qint64 size() const override { return 1000; }
    qint64 doneBytes() const override { return 0; }
    void abort(qint32 reason) override
    {
        // Sleeping on each item is what stretches the run: 600 items at 4 ms add up to at least
        // 2.4 seconds.
        QThread::msleep(4);
        KTrafficItem::abort(reason);
    }
    void setWaiting() override
    {
        QThread::msleep(4);
        KTrafficItem::setWaiting();
    }
    void deleteByUser() override
    {
        // The sleep comes first and the deletion last, so nothing of this object is touched once
        // the manager has been told to delete it.
        QThread::msleep(4);
        manager()->deleteTrafficItem(this);
    }
};

// A folder of Dana's with files to download. Dana is not connected, so no listing ever
// comes back: a folder download stays requesting.
KSharedItem *danaFolder(const QString &name, int files)
{
    // The network that share paths resolve through.
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->me())
        network = galleryNetwork(true);
    // The contact is added only if missing, so the three download pictures share one dana. Each
    // call still hangs a new folder under her share, which is why the callers use different folder
    // names.
    if (!network->users()->userById(12)) {
        QDomDocument doc;
        doc.setContent(
            QStringLiteral("<accepteduser><id>12</id><name>dana</name><version>3.2.0</version></accepteduser>"));
        network->updateObjectFromXml(doc.documentElement());
    }
    auto *dana = qobject_cast<KUserAccepted *>(network->users()->userById(12));
    auto *folder = new KSharedFolder(name, 0);
    dana->share()->addChild(folder);
    const QDateTime when(QDate(2026, 8, 14), QTime(10, 0), Qt::UTC);
    // Names count up from 1000: three files are IMG_1000.jpg to IMG_1002.jpg.
    for (int i = 0; i < files; ++i)
        folder->addChild(new KSharedFile(QStringLiteral("IMG_%1.jpg").arg(1000 + i), 2400000, when, when));
    return folder;
}

QWidget *createDownloads(const QString &folderName, int files, bool wholeFolder)
{
    // Passing the folder itself leaves its contents to be requested from dana; passing its
    // children hands over files that are already known.
    KSharedItem *folder = danaFolder(folderName, files);
    return WCreateDownloads::createDownloads(wholeFolder ? QList<KSharedItem *>{folder} : folder->children(), nullptr);
}

QWidget *bulk(qint32 action)
{
    KNetworkTraffic *traffic = galleryNetwork(true)->traffic();
    QList<KTrafficItem *> items;
    for (int i = 0; i < 600; ++i) {
        auto *item = new SlowTransfer(traffic);
        traffic->addTrafficItem(item);
        // Resuming needs transfers that were paused, so the uploading state set by the constructor
        // is replaced here; the other actions keep it.
        if (action == ActionResumeTransfers)
            item->setState(KTrafficItem::Aborted, KTrafficItem::Paused);
        items << item;
    }
    return WProgressTraffics::create(action, items, nullptr);
}
} // namespace

void addTransferDialogPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("overwrite_one"), [] {
        return WOverwrite::create({planned(QStringLiteral("Holidays 2026.avi"), 734003200, true)}, nullptr);
    });
    // The middle file is not on disk, so the dialog gets a mix of files that would be replaced and
    // one that would not.
    gallery.add(QStringLiteral("overwrite_several"), [] {
        return WOverwrite::create({planned(QStringLiteral("report.pdf"), 120000, true),
                                   planned(QStringLiteral("notes.txt"), 800, false),
                                   planned(QStringLiteral("photo.jpg"), 2400000, true)},
                                  nullptr);
    });
    gallery.add(
        QStringLiteral("countdown"), [] { return new WCountDown; }, 600);
    gallery.add(QStringLiteral("createdownloads_requesting"),
                [] { return createDownloads(QStringLiteral("Summer"), 3, true); });
    // This picture and the next take the same path through createDownloads and differ in load:
    // 3000 files here, 70 there.
    gallery.add(
        QStringLiteral("createdownloads_creating"),
        [] { return createDownloads(QStringLiteral("Autumn"), 3000, false); }, 150);
    gallery.add(
        QStringLiteral("createdownloads_done"), [] { return createDownloads(QStringLiteral("Winter"), 70, false); },
        1200);
    gallery.add(QStringLiteral("bulk_pause"), [] { return bulk(ActionPauseTransfers); });
    gallery.add(QStringLiteral("bulk_resume"), [] { return bulk(ActionResumeTransfers); });
    gallery.add(QStringLiteral("bulk_delete"), [] { return bulk(ActionDeleteTransfers); });
}
