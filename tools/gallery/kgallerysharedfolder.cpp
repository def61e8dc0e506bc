/*
 * Registers gallery pictures of the shared folder dialog (a new folder, an edited one, one whose
 * source is gone, one in progress) and of the upload file chooser. The builders take their folders
 * from disk(), which writes real files under the temporary directory, or from band() and gone(),
 * which build a KSharedFolderMe from XML and keep it in a static for later calls. Where the
 * subfolder tree matters, a last step goes through read(), which waits for the dialog to finish
 * reading and hides its progress overlay.
 */
#include "kgallery.h"

#include "network/knetwork.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedfolderedit.h"
#include "shares/ui/wshareprompts.h"
#include "users/kuserme.h"
#include "widgets/wprogress.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A folder of the disk with a few subfolders and files, made once per run.
QString disk(const QString &name)
{
    static const QString base = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                    .filePath(QStringLiteral("tl-gallery-share"));
    // The existence of this directory alone decides whether files are written. After a change to
    // the names or sizes below, the old directory has to be removed from the temporary location
    // before the new content appears.
    const QString root = base + u'/' + name;
    if (QFileInfo::exists(root))
        return root;
    // QFile does not create parent directories, so the path is made first. The content is just
    // size times the letter x.
    const auto file = [](const QString &path, int size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(size, 'x'));
    };
    // Integer division spreads the 501 files: 0 to 99 go to "Scans 0", 400 to 499 to "Scans 4",
    // and the last one, page500.png of 1500 bytes, sits alone in "Scans 5".
    if (name == QLatin1String("Many")) {
        for (int i = 0; i < 501; ++i)
            file(root + QStringLiteral("/Scans %1/page%2.png").arg(i / 100).arg(i), 1000 + i);
        return root;
    }
    // Five directories of four tracks each make 20 files, and the cover makes 21. One directory
    // holds 4 x 3000000 + 6000 = 12006000 bytes, so the whole folder comes to 60270000 bytes with
    // the cover. "Albums" itself holds no file, just two subfolders.
    for (const char *dir : {"Albums/1998 Live", "Albums/Studio", "Demos", "Lyrics", "Private"}) {
        for (int i = 0; i < 4; ++i)
            file(root + u'/' + QLatin1String(dir) + QStringLiteral("/track%1.mp3").arg(i), 3000000 + i * 1000);
    }
    file(root + QStringLiteral("/cover.jpg"), 240000);
    return root;
}

// My folder "Band" on the disk folder, with a quota, a password and its Private subfolder
// left out.
KSharedFolderMe *band()
{
    // The same object serves the edit picture of each page, so whatever one dialog changes in it
    // is still there for the next.
    static KSharedFolderMe *folder = nullptr;
    if (folder)
        return folder;
    const QString source = disk(QStringLiteral("Band"));
    QDomDocument doc;
    // The path is escaped because it becomes XML text, and arg() fills both places of %1, the
    // source and the excluded subfolder. That subfolder has to be one that disk() creates. The
    // quota is 5 x 1024 x 1024 x 1024.
    doc.setContent(QStringLiteral("<sharedfolder><name>Band</name><source>%1</source><access>5</access>"
                                  "<quota>5368709120</quota><password>rehearsal</password>"
                                  "<excludedfolder>%1/Private</excludedfolder><forallgroups>1</forallgroups>"
                                  "<availablefromhttp>1</availablefromhttp></sharedfolder>")
                       .arg(source.toHtmlEscaped()));
    galleryNetwork(true);
    folder = new KSharedFolderMe(doc.documentElement());
    QEventLoop loop;
    // The loop ends on readFinished or after five seconds, whichever comes first, so a signal that
    // never arrives cannot hang the gallery. With the loop as context object, the timer does
    // nothing once the loop is destroyed.
    QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Set after the wait, so that the outcome of the reading does not decide how the folder is
    // shown.
    folder->setAvailable(true);
    galleryNetwork(true)->me()->share()->addChild(folder);
    return folder;
}

// A folder whose source is gone.
KSharedFolderMe *gone()
{
    static KSharedFolderMe *folder = nullptr;
    if (folder)
        return folder;
    QDomDocument doc;
    // This source is not a folder that disk() makes, and setAvailable(true) is not called as it is
    // in band(): the folder keeps the state its own reading gave it.
    doc.setContent(QStringLiteral("<sharedfolder><name>Old photos</name><source>/media/alice/usb/Old photos</source>"
                                  "<access>3</access><forallgroups>1</forallgroups></sharedfolder>"));
    galleryNetwork(true);
    folder = new KSharedFolderMe(doc.documentElement());
    QEventLoop loop;
    QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    galleryNetwork(true)->me()->share()->addChild(folder);
    return folder;
}

// Returning the dialog lets a builder open a page within a single expression. The page is an index
// into kPages.
WSharedFolderEdit *onPage(WSharedFolderEdit *dialog, int page)
{
    dialog->setCurrentIndex(page);
    return dialog;
}

// Once the subfolders are read, the overlay as it ends after its fade: gone. Waiting for it
// here keeps the pictures the same however loaded the machine is.
void read(QWidget *widget)
{
    // The cast is unchecked: this step may be given only to pictures whose builder returns a
    // WSharedFolderEdit.
    auto *dialog = static_cast<WSharedFolderEdit *>(widget);
    QEventLoop loop;
    // Polls in steps of 20 ms, at most 500 of them, while the inner loop keeps events running. The
    // count adds up the nominal steps and not the clock, so a busy machine may wait longer than
    // ten seconds.
    for (int waited = 0; !dialog->isReadingDone() && waited < 10000; waited += 20) {
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    dialog->treeProgress()->hide();
}
constexpr int kReadMs = 400;

// The position is the page index given to onPage() and the text ends the picture's name, so the
// order has to follow the dialog's pages. Both loops below count to a literal 5 and must change
// along with this list.
const char *const kPages[] = {"general", "customize", "access", "groups", "privatearea"};

} // namespace

void addSharedFolderPictures(KGallery &gallery)
{
    // A new folder: the subfolders still being read, then each page once they are.
    gallery.add(QStringLiteral("sharedfolder_new_reading"), [] {
        galleryNetwork(true);
        auto *dialog = new WSharedFolderEdit(nullptr, nullptr);
        // Source, name and title are set by hand, and no read() step follows, so the overlay
        // started below is still visible in the picture.
        dialog->setSource(disk(QStringLiteral("Music")));
        dialog->nameEdit()->setText(QStringLiteral("Music"));
        dialog->updateTitle();
        // The reading as it shows while the pool walks the folder.
        dialog->treeProgress()->start(QCoreApplication::translate("WSharedFolderEdit", "Calculating..."));
        return dialog;
    });
    for (int page = 0; page < 5; ++page) {
        // The page is captured by value, so the builder does not depend on the loop variable. Page
        // 2, for instance, gives "sharedfolder_new_access".
        gallery.add(
            QStringLiteral("sharedfolder_new_%1").arg(QLatin1String(kPages[page])),
            [page] {
                galleryNetwork(true);
                return onPage(WSharedFolderEdit::shareFolder(disk(QStringLiteral("Music")), nullptr), page);
            },
            kReadMs, read);
    }
    // An edited folder on each page.
    for (int page = 0; page < 5; ++page) {
        gallery.add(
            QStringLiteral("sharedfolder_edit_%1").arg(QLatin1String(kPages[page])),
            [page] { return onPage(WSharedFolderEdit::editFolder(band(), nullptr), page); }, kReadMs, read);
    }
    gallery.add(QStringLiteral("sharedfolder_missing_source"),
                [] { return WSharedFolderEdit::editFolder(gone(), nullptr); });
    gallery.add(
        QStringLiteral("sharedfolder_red_count"),
        [] {
            galleryNetwork(true);
            // The 501 files lie in the "Scans" subfolders and none directly in "Many", which is
            // why the recursive box is ticked next.
            WSharedFolderEdit *dialog = WSharedFolderEdit::shareFolder(disk(QStringLiteral("Many")), nullptr);
            dialog->recursiveBox()->setChecked(true);
            return dialog;
        },
        kReadMs, read);
    gallery.add(
        QStringLiteral("sharedfolder_reading_progress"),
        [] {
            galleryNetwork(true);
            WSharedFolderEdit *dialog = WSharedFolderEdit::shareFolder(disk(QStringLiteral("Music")), nullptr);
            return dialog;
        },
        kReadMs,
        [](QWidget *widget) {
            // As after OK on a new folder, while it reads its source.
            read(widget);
            // The tree's overlay is gone by now, so the progress started here is the one that
            // shows. The 400 ms loop below lets it appear before the step returns.
            auto *dialog = static_cast<WSharedFolderEdit *>(widget);
            dialog->startProgress(QCoreApplication::translate("WSharedFolderEdit", "Reading shared folder..."),
                                  QDialogButtonBox::Cancel);
            dialog->setPageButtonsEnabled(false);
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
        });
    // "Upload files": the caption names the contact's folder.
    gallery.add(QStringLiteral("upload_files"), [] {
        static auto *incoming = new KSharedDirectory(QStringLiteral("/nowhere/Incoming"), QStringLiteral("Incoming"),
                                                     QDateTime(), QDateTime());
        auto *window = new QWidget;
        window->setAutoFillBackground(true);
        auto *box = new QVBoxLayout(window);
        QFileDialog *dialog = WSharePrompts::uploadDialog(incoming, window);
        // A native dialog is drawn by the platform and cannot sit in a layout. With Qt's own
        // dialog and plain Qt::Widget flags it becomes an ordinary child of the window.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(disk(QStringLiteral("Music")));
        dialog->setWindowFlags(Qt::Widget);
        // An embedded dialog has no title bar, so its title is repeated in a label. It is escaped
        // because the label reads the text as rich text.
        auto *caption = new QLabel(QStringLiteral("<b>%1</b>").arg(dialog->windowTitle().toHtmlEscaped()));
        box->addWidget(caption);
        box->addWidget(dialog);
        window->resize(640, 420);
        return window;
    });
}
