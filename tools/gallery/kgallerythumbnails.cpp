/*
 * Registers gallery pictures of thumbnails made from real files, where the shares pictures draw
 * theirs. Photos and a comic book cover are painted, encoded as JPEG and written to a temporary
 * directory, which galleryPictures() then shares as the folder "Pictures".
 * galleryThumbnailsBrowser() opens that folder in large icons and waits until its thumbnails are
 * made or the time is up. The second picture also selects a photo and refreshes the details pane.
 */
#include "kgallery.h"

#include "core/kitemroles.h"
#include "core/kthumbnail.h"
#include "mainwindow/ui/witemdetails.h"
#include "network/knetwork.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kshareditemmodel.h"
#include "shares/kusershare.h"
#include "shares/ui/kshareditemdelegate.h"
#include "users/kuserme.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <zip.h>

namespace {

// A camera-sized landscape: sky, sun and two hills.
QImage galleryPhoto(const QSize &size, const QColor &sky, const QColor &hill)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Positions and radii are fractions of the size, so one drawing serves landscape, portrait and
    // square photos. At 2000 x 1000 the sun stands at (1440, 250) with a radius of 100, and the
    // first hill, centred at y 1100, rises to 650.
    const qreal w = size.width();
    const qreal h = size.height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, sky.lighter(150));
    gradient.setColorAt(1, sky);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPointF(w * 0.72, h * 0.25), h * 0.1, h * 0.1);
    painter.setBrush(hill);
    painter.drawEllipse(QPointF(w * 0.25, h * 1.1), w * 0.55, h * 0.45);
    painter.setBrush(hill.darker(130));
    painter.drawEllipse(QPointF(w * 0.85, h * 1.15), w * 0.5, h * 0.42);
    return image;
}

// A comic book's cover: a title band over a bold figure.
QImage galleryCover()
{
    QImage image(600, 900, QImage::Format_RGB32);
    image.fill(QColor(250, 205, 40));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 0, 600, 180, QColor(200, 30, 40));
    painter.setPen(QPen(Qt::white, 14));
    painter.drawLine(60, 90, 540, 90);
    painter.setPen(QPen(Qt::black, 10));
    painter.setBrush(QColor(40, 90, 200));
    // Head and body go into one path, which by default fills by the odd-even rule: an overlap
    // would stay empty. The head ends at 380 + 90 = 470 and the body starts at 480, so they stay
    // apart, and the 10 pixel outlines just meet.
    QPainterPath figure;
    figure.addEllipse(QPointF(300, 380), 90, 90);
    figure.addRoundedRect(190, 480, 220, 300, 40, 40);
    painter.drawPath(figure);
    return image;
}

QByteArray galleryEncoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named explicitly because a buffer has no file extension to derive it from. The
    // quality is 90.
    image.save(&buffer, format, 90);
    return bytes;
}

bool galleryWrite(const QString &path, const QByteArray &bytes)
{
    // Creates the missing directories, so callers can write straight into a subfolder such as
    // "Holidays".
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // True only if the file opened and every byte was accepted; a failed write returns -1, which
    // never equals the size.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A CBZ of two pages, the cover first by name.
bool galleryComicBook(const QString &path)
{
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // The cover is deliberately stored second and with a capital P. By name it still comes first,
    // with or without regard to case, so a reader that simply takes the first entry of the archive
    // would show the wrong page.
    const QList<QPair<const char *, QByteArray>> pages{
        {"page002.jpg", galleryEncoded(galleryPhoto(QSize(600, 900), QColor(30, 30, 60), Qt::darkGray), "JPEG")},
        {"Page001.jpg", galleryEncoded(galleryCover(), "JPEG")}};
    bool ok = true;
    // After a failure, ok stops the remaining calls through short-circuiting. The zeros at the end
    // of zipOpenNewFileInZip() store the pages uncompressed, as JPEG data would hardly shrink.
    for (const auto &page : pages) {
        ok = ok && zipOpenNewFileInZip(zip, page.first, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK
            && zipWriteInFileInZip(zip, page.second.constData(), unsigned(page.second.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose() stands first in the condition so that it runs, and frees the handle, even when a
    // page has failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// My folder "Pictures" on disk, made once: two photos, a comic book, a directory with its
// folder.jpg and one without, a text file. Shared as mine in the gallery's network.
KSharedFolderMe *galleryPictures()
{
    static KSharedFolderMe *folder = nullptr;
    if (folder)
        return folder;
    // Static like the folder, since the directory deletes its files when destroyed. As a local it
    // would take the source away while the shared folder is still used by later pictures.
    static QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Pictures"));
    galleryWrite(source + QStringLiteral("/harbour.jpg"),
                 galleryEncoded(galleryPhoto(QSize(2000, 1000), QColor(70, 140, 220), QColor(70, 150, 80)), "JPEG"));
    galleryWrite(source + QStringLiteral("/dunes.jpg"),
                 galleryEncoded(galleryPhoto(QSize(1200, 1600), QColor(240, 160, 80), QColor(220, 190, 130)), "JPEG"));
    // Comes after the photos: zipOpen() does not create directories, and writing harbour.jpg has
    // already made this one.
    galleryComicBook(source + QStringLiteral("/Issue 1.cbz"));
    galleryWrite(source + QStringLiteral("/Holidays/folder.jpg"),
                 galleryEncoded(galleryPhoto(QSize(800, 800), QColor(40, 170, 190), QColor(60, 120, 60)), "JPEG"));
    // A single letter and not an image, so folder.jpg is the one real picture in "Holidays".
    // "Scans" below gets a text file and no picture at all.
    galleryWrite(source + QStringLiteral("/Holidays/day1.jpg"), QByteArray("x"));
    galleryWrite(source + QStringLiteral("/Scans/page.txt"), QByteArray("no picture here"));
    galleryWrite(source + QStringLiteral("/notes.txt"), QByteArray("a few words"));

    KNetwork *network = galleryNetwork(true);
    QDomDocument doc;
    // The source is escaped because the temporary path becomes XML text.
    doc.setContent(QStringLiteral("<sharedfolder><name>Pictures</name><source>%1</source><access>3</access>"
                                  "<forallgroups>1</forallgroups></sharedfolder>")
                       .arg(source.toHtmlEscaped()));
    folder = new KSharedFolderMe(doc.documentElement());
    QEventLoop loop;
    QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
    // Ten seconds at most for the first reading. The folder joins the user's share after the wait,
    // so its items are normally there when a browser first opens it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    network->me()->share()->addChild(folder);
    return folder;
}

// Every thumbnail of the folder's items made (or found to be none), within a time.
void galleryAwaitThumbnails(KSharedItem *folder)
{
    // Collects the direct children only; those in "Holidays" or "Scans" are not waited for. Items
    // that return no thumbnail are skipped.
    QList<KThumbnail *> pending;
    for (KSharedItem *item : folder->children()) {
        if (KThumbnail *thumbnail = item->thumbnail())
            pending.append(thumbnail);
    }
    const QDeadlineTimer deadline(20000);
    // True as long as one thumbnail is still waiting, so with an empty list the loop below does
    // not run at all.
    const auto waiting = [&] {
        for (KThumbnail *thumbnail : std::as_const(pending)) {
            if (thumbnail->isWaitingForCreation())
                return true;
        }
        return false;
    };
    // Events are processed in slices of up to 20 ms, which keeps the application working while it
    // waits. After 20 seconds the picture is taken with whatever is ready.
    while (waiting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

WView *galleryThumbnailsBrowser(const QSize &size)
{
    // Signed in again: an earlier picture may have left the network closed.
    galleryNetwork(true);
    KSharedFolderMe *folder = galleryPictures();
    // Repeated on each call, because the folder is kept from one picture to the next and its state
    // may have changed in between.
    folder->setAvailable(true);
    const KUserMore *me = folder->owner();
    auto *browser = new WView;
    browser->resize(size);
    auto *model = new KSharedItemModel;
    browser->setModel(model, new KSharedItemDelegate);
    // The owner's id and name, joined by a colon, lead to the user and "Pictures" to the folder.
    // The name has to match the one in the XML of galleryPictures().
    model->setPath(QStringLiteral("folders://?/?/%1:%2/Pictures").arg(me->id()).arg(me->name()));
    QCoreApplication::processEvents();
    for (QAction *entry : browser->displayMenu()->actions()) {
        // Entry 4 is the large icons display, which both pictures use.
        if (entry->isCheckable() && entry->data().toInt() == 4)
            entry->trigger();
    }
    // Waits after the browser shows the folder in its final display mode.
    galleryAwaitThumbnails(folder);
    return browser;
}

void gallerySelect(WView *browser, const QString &name)
{
    QAbstractItemView *view = browser->view();
    QAbstractItemModel *model = view->model();
    // Searches the top-level rows by their text. The row is selected and then also made current,
    // with NoUpdate so that the second call leaves the selection as it is.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(TextRole).toString() == name) {
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
}

} // namespace

void addThumbnailPictures(KGallery &gallery)
{
    // Pictures, a comic book's first page, a directory's folder.jpg and one without.
    gallery.add(QStringLiteral("thumbnails_folder_large_icons"),
                [] { return galleryThumbnailsBrowser(QSize(660, 380)); });
    // A picture selected: the details pane shows it with its size.
    gallery.add(
        QStringLiteral("thumbnails_details_of_a_picture"), [] { return galleryThumbnailsBrowser(QSize(760, 420)); },
        600,
        [](QWidget *widget) {
            auto *browser = static_cast<WView *>(widget);
            // The selection has to come first, since the details pane is then refreshed from the
            // view.
            gallerySelect(browser, QStringLiteral("harbour.jpg"));
            // At once, not after the selection's pause.
            if (WItemDetails *details = browser->details())
                details->updateDetailsFromView();
            // The pane's picture cross-fades in.
            QEventLoop fade;
            // Keeps events running for 800 ms so that the fade can play out before the step
            // returns.
            QTimer::singleShot(800, &fade, &QEventLoop::quit);
            fade.exec();
        });
}
