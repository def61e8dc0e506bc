/*
 * Registers gallery pictures of the shares browser: my folders and one folder's content as icons
 * or details, and the balloon shown while renaming. myShares() builds one tree of folders and
 * files on first use and keeps it; myPath() turns its owner into a path; sharesBrowser() opens a
 * WView on that path and switches its display mode. KGallerySharesModel sits between tree and
 * view, supplying thumbnails and new-file marks by item name. Steps that need a selection go
 * through selectName() once the browser exists.
 */
#include "kgallery.h"

#include "core/kitemroles.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditemmodel.h"
#include "shares/kusershare.h"
#include "shares/ui/kshareditemdelegate.h"
#include "users/kuserme.h"
#include "widgets/kvalidator.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

// One fixed moment, in UTC, serves as both dates of the files and directories made here, so the
// date column does not change with the day or the time zone of the run.
const QDateTime kSharesWhen(QDate(2026, 11, 14), QTime(18, 30), Qt::UTC);

// A small landscape standing for the thumbnail of a picture or a folder.
QPixmap landscape(const QColor &sky, const QColor &hill)
{
    QPixmap picture(81, 61);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 61);
    // The sky starts 40% lighter at the top and reaches its own colour at the lower edge.
    gradient.setColorAt(0, sky.lighter(140));
    gradient.setColorAt(1, sky);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPointF(60, 16), 8, 8);
    painter.setBrush(hill);
    // Both hills are ellipses centred below the 61 pixel high picture, so just their tops show:
    // the first rises to 70 - 28 = 42, the second, drawn over it in a darker shade, to 74 - 26 =
    // 48.
    painter.drawEllipse(QPointF(20, 70), 45, 28);
    painter.setBrush(hill.darker(130));
    painter.drawEllipse(QPointF(70, 74), 40, 26);
    return picture;
}

// The thumbnails and new items of the shown rows, which the thumbnail manager and the
// first-seen index give in the program.
class KGallerySharesModel : public KSharedItemModel
{
public:
    // An invalid index gives no item and goes straight to the base class, as does any role or name
    // not picked out here. Matching is by name alone, at whatever level the item stands, so
    // renaming an item in myShares() means changing it here too.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const KSharedItem *item = index.isValid() ? sharedItem(index) : nullptr;
        if (item && role == PictureRole && item->name() == QLatin1String("Iceland"))
            return landscape(QColor(90, 150, 220), QColor(80, 150, 70));
        if (item && role == PictureRole && item->name() == QLatin1String("beach.jpg"))
            return landscape(QColor(240, 170, 90), QColor(220, 200, 140));
        if (item && role == HasNewFilesRole
            && (item->name() == QLatin1String("Music") || item->name() == QLatin1String("Iceland")
                || item->name() == QLatin1String("demo.mp3")))
            return true;
        return KSharedItemModel::data(index, role);
    }
};

KSharedFolderMe *shareFolder(KUserShare *root, const QString &name, int access)
{
    QDomDocument doc;
    // The name goes into the XML unescaped and twice, as name and as last part of the source, so
    // it must not contain characters such as & or <. "Photos" with access 3 gives a source ending
    // in /Photos.
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>/home/alice/%1</source><access>%2</access>"
                                  "<forallgroups>1</forallgroups></sharedfolder>")
                       .arg(name)
                       .arg(access));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // Its first scan finds no source here: the items are the gallery's, and the folder is
    // shown as if its source were there.
    QEventLoop loop;
    QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
    // Puts a bound of five seconds on each folder's wait if readFinished does not come.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Has to follow the loop, since the scan that finds no source would otherwise have the last
    // word. A caller that wants an unavailable folder resets this after the call.
    folder->setAvailable(true);
    root->addChild(folder);
    return folder;
}

KSharedFile *addShareFile(KSharedItem *parent, const QString &name, qint64 size, int rating = 0)
{
    auto *file = new KSharedFile(name, size, kSharesWhen, kSharesWhen);
    parent->addChild(file);
    // A rating of 0, the default, writes no rating element at all, so the file stays unrated
    // instead of being rated zero.
    if (rating > 0)
        file->setCustomXml(QStringLiteral("<rating>%1</rating>").arg(rating));
    return file;
}

// My shared folders once: Music (read/write, new files), Photos (protected, rated),
// Archives (only visible: greyed) and Old disk (its source is gone).
KUserShare *myShares()
{
    // Set before the first folder is built. shareFolder() runs an event loop, and a call arriving
    // from within it finds the root set and returns it instead of filling the tree a second time.
    static KUserShare *root = nullptr;
    if (root)
        return root;
    // The network that paths resolve through.
    KNetwork *network = KMainServices::currentNetwork();
    // A current network that already has a user is reused, and the gallery's own is asked for
    // otherwise. The tree has to hang on the user of the network that resolves the paths, or the
    // browser would not find it.
    if (!network || !network->me())
        network = galleryNetwork(true);
    root = network->me()->share();
    KSharedFolderMe *music = shareFolder(root, QStringLiteral("Music"), 5);
    // Directories are made with their full path and joined to the parent by addChild(), while
    // files get just a name. Music ends up with six children: Live, Iceland and four files.
    auto *live = new KSharedDirectory(QStringLiteral("/home/alice/Music/Live"), QStringLiteral("Live"), kSharesWhen,
                                      kSharesWhen);
    music->addChild(live);
    addShareFile(live, QStringLiteral("encore.mp3"), 6200000);
    auto *iceland = new KSharedDirectory(QStringLiteral("/home/alice/Music/Iceland"), QStringLiteral("Iceland"),
                                         kSharesWhen, kSharesWhen);
    music->addChild(iceland);
    iceland->setCustomXml(QStringLiteral("<rating>4</rating>"));
    addShareFile(iceland, QStringLiteral("reykjavik.mp3"), 4100000);
    addShareFile(music, QStringLiteral("beach.jpg"), 812000, 5);
    addShareFile(music, QStringLiteral("demo.mp3"), 3400000);
    // The long name is there to show how the views treat a title that does not fit on one line.
    addShareFile(music, QStringLiteral("track 01 - a title far too long to stand on one line.mp3"), 5300000, 3);
    addShareFile(music, QStringLiteral("notes.txt"), 1200, 1);
    KSharedFolderMe *photos = shareFolder(root, QStringLiteral("Photos"), 3);
    photos->setPassword(QStringLiteral("x"));
    photos->setCustomXml(QStringLiteral("<rating>3</rating>"));
    addShareFile(photos, QStringLiteral("sunset.jpg"), 2400000);
    KSharedFolderMe *archives = shareFolder(root, QStringLiteral("Archives"), 1);
    addShareFile(archives, QStringLiteral("2019.zip"), 120000000);
    KSharedFolderMe *old = shareFolder(root, QStringLiteral("Old disk"), 3);
    // Undoes the setAvailable(true) that shareFolder() has just done.
    old->setAvailable(false);
    return root;
}

QString myPath(const QString &rest = QString())
{
    const KUserMore *me = myShares()->user();
    return QStringLiteral("folders://?/?/%1:%2").arg(me->id()).arg(me->name()) + rest;
}

WView *sharesBrowser(const QString &path, int mode, const QSize &size)
{
    // Makes sure the tree exists before the model is given a path into it, whatever path the
    // caller passes.
    myShares();
    auto *browser = new WView;
    browser->resize(size);
    auto *model = new KGallerySharesModel;
    browser->setModel(model, new KSharedItemDelegate);
    // The path is set once the view has its model and delegate, and events are processed before
    // the display mode is switched.
    model->setPath(path);
    QCoreApplication::processEvents();
    // The mode is found by the number stored in the menu entry: the pictures below use 1 for
    // details, 3 for small icons and 4 for large icons. Triggering the entry takes the same way as
    // a user's choice. An unknown number leaves the display as it was.
    for (QAction *entry : browser->displayMenu()->actions()) {
        if (entry->isCheckable() && entry->data().toInt() == mode)
            entry->trigger();
    }
    return browser;
}

void selectName(WView *browser, const QString &name)
{
    QAbstractItemView *view = browser->view();
    QAbstractItemModel *model = view->model();
    // Looks at top-level rows only and does not stop at a match: of two rows with the same name,
    // the last stays selected. Without a match the selection is left alone.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(TextRole).toString() == name) {
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Rename and keyboard work on the current index, which is separate from the selection.
            // NoUpdate moves it without touching the row just selected.
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
}

} // namespace

void addSharesPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("shares_my_folders_large_icons"),
                [] { return sharesBrowser(myPath(), 4, QSize(620, 330)); });
    // The selection is made in the last step, on the finished browser, not in the builder.
    gallery.add(
        QStringLiteral("shares_folder_large_icons"),
        [] { return sharesBrowser(myPath(QStringLiteral("/Music")), 4, QSize(620, 360)); }, 400,
        [](QWidget *widget) { selectName(static_cast<WView *>(widget), QStringLiteral("beach.jpg")); });
    gallery.add(QStringLiteral("shares_folder_small_icons"),
                [] { return sharesBrowser(myPath(QStringLiteral("/Music")), 3, QSize(620, 300)); });
    gallery.add(
        QStringLiteral("shares_my_folders_details"), [] { return sharesBrowser(myPath(), 1, QSize(760, 280)); }, 400,
        [](QWidget *widget) { selectName(static_cast<WView *>(widget), QStringLiteral("Music")); });
    gallery.add(
        QStringLiteral("shares_folder_details_narrow_rating"),
        [] { return sharesBrowser(myPath(QStringLiteral("/Music")), 1, QSize(700, 300)); }, 400,
        [](QWidget *widget) {
            auto *browser = static_cast<WView *>(widget);
            // The header may be null, in which case the widths are left alone. The three sections
            // take 200 + 130 + 40 = 370 of the 700 pixels, and the rating column is kept narrow on
            // purpose.
            if (QHeaderView *header = browser->header()) {
                header->resizeSection(KSharedItemModel::NameColumn, 200);
                header->resizeSection(KSharedItemModel::DateColumn, 130);
                header->resizeSection(KSharedItemModel::RatingColumn, 40);
            }
            QCoreApplication::processEvents();
        });
    gallery.add(
        QStringLiteral("shares_rename_balloon"), [] { return sharesBrowser(myPath(), 4, QSize(620, 330)); }, 600,
        [](QWidget *widget) {
            auto *browser = static_cast<WView *>(widget);
            QAbstractItemView *view = browser->view();
            // Must come before edit(), which opens the editor on the current index that
            // selectName() sets.
            selectName(browser, QStringLiteral("Music"));
            // Replaces the beep with a function that does nothing, so the refused key makes no
            // sound.
            KValidator::setBeep([] {});
            view->edit(view->currentIndex());
            QCoreApplication::processEvents();
            // The editor is a child of the viewport and exists only if edit() succeeded, hence the
            // check.
            if (auto *editor = view->viewport()->findChild<QLineEdit *>()) {
                editor->setFocus();
                // A slash cannot stand in a name: the balloon explains.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
                // sendEvent() delivers at once and does not take ownership, so the event can live
                // on the stack. The key goes through the editor's normal input handling, as a
                // typed slash would.
                QCoreApplication::sendEvent(editor, &key);
            }
            QCoreApplication::processEvents();
        });
}
