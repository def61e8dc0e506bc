/*
 * Shows the shortcut pictures in an icon list where sequences can be edited, pictures added and
 * own pictures deleted. The list is filled at once with placeholders, and a timer then loads one
 * icon per tick, with mNextItem marking the row to load next. Each item carries its picture and
 * the last accepted sequence as data, so an edit can be compared with that sequence and undone.
 * Changes go to the shared shortcut table right away; closing the dialog saves nothing further.
 * Code that inserts or removes rows must keep mNextItem in step.
 */
#include "chat/ui/wchatshortcuts.h"

#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ui/kchatservices.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "network/knetworkcache.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
const char kDirectoryKey[] = "ShortcutDirectory";

// A leading colon marks a path into Qt's compiled-in resources; such pictures can be neither
// renamed nor deleted here.
bool isBuiltIn(const QString &picture)
{
    return picture.startsWith(QLatin1Char(':'));
}
} // namespace

WChatShortcuts::WChatShortcuts(QWidget *parent)
    : WDialog(parent, DELETE_ON_CLOSE | MODAL | NO_BUTTONS)
    , mList(new QListWidget)
    , mPreview(new WLabelMovie(0))
    , mAddButton(new QPushButton(tr("Add picture...")))
    , mDeleteButton(new QPushButton(tr("Delete")))
{
    setTitle(tr("Shortcuts"));
    setSubTitle(tr("Select a shortcut to be inserted"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/chat.png")));

    mList->setViewMode(QListView::IconMode);
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setMovement(QListView::Static);
    mList->setFlow(QListView::LeftToRight);
    mList->setWrapping(true);
    mList->setResizeMode(QListView::Adjust);
    mList->setUniformItemSizes(true);
    mList->setIconSize(QSize(IconSide, IconSide));
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    mList->installEventFilter(this);

    // The placeholder has the size of the final icon, so the cells don't change size when the real
    // pictures arrive.
    mPlaceholder = QPixmap(IconSide, IconSide);
    mPlaceholder.fill(palette().color(QPalette::Base));

    mPreview->setFrameStyle(0);
    mPreview->setFixedSize(80, 80);

    auto *close = new QPushButton(tr("Close"));
    close->setAutoDefault(false);

    auto *column = new QVBoxLayout;
    column->setAlignment(Qt::AlignTop);
    column->addWidget(mPreview, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(mDeleteButton);
    column->addSpacing(16);
    column->addWidget(mAddButton);
    column->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(mList);
    layout->addLayout(column);

    // An interval of 0 fires whenever the event loop has nothing else to do, so the dialog stays
    // usable while the icons load.
    mIconTimer.setInterval(0);
    connect(&mIconTimer, &QTimer::timeout, this, &WChatShortcuts::updateNextItem);
    connect(mList, &QListWidget::itemActivated, this, &WChatShortcuts::renameSelection);
    connect(mList, &QListWidget::itemChanged, this, &WChatShortcuts::itemChanged);
    connect(mList, &QListWidget::itemSelectionChanged, this, &WChatShortcuts::selectionChanged);
    connect(mDeleteButton, &QPushButton::clicked, this, &WChatShortcuts::deleteSelection);
    connect(mAddButton, &QPushButton::clicked, this, &WChatShortcuts::createNewShortcut);
    connect(close, &QPushButton::clicked, this, &WChatShortcuts::close);
    // selectionChanged() restarts this timer, so while the selection moves quickly only the last
    // picture is loaded into the preview.
    mPreviewTimer.setSingleShot(true);
    mPreviewTimer.setInterval(PreviewDelayMs);
    connect(&mPreviewTimer, &QTimer::timeout, this, &WChatShortcuts::updateImage);

    fillList();
    selectionChanged();
    show();
}

WChatShortcuts::~WChatShortcuts() = default;

// A picture with several sequences is listed once, under the first in key order: one reachable by
// both :) and :-) appears as :) because the map is sorted and the bracket comes before the hyphen.
void WChatShortcuts::fillList()
{
    mList->clear();
    mNextItem = 0;
    KChatShortcuts *table = KChatServices::shortcuts();
    const QMap<QString, QString> pictures = table ? table->pictureMap() : QMap<QString, QString>();
    QSet<QString> met;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        if (met.contains(it.value()))
            continue;
        met.insert(it.value());
        addShortcutItem(it.key(), it.value());
    }
    if (mList->count() > 0)
        mIconTimer.start(0);
}

// The item gets its data before it joins the list, so filling it in doesn't set off itemChanged().
// Built-in pictures go to row 0 and thus stand ahead of the user's own, the last one added coming
// first; own pictures are appended, which addPictureFile() relies on.
QListWidgetItem *WChatShortcuts::addShortcutItem(const QString &sequence, const QString &picture)
{
    auto *item = new QListWidgetItem(QIcon(mPlaceholder), sequence);
    item->setData(SequenceRole, sequence);
    item->setData(PictureRole, picture);
    if (isBuiltIn(picture)) {
        item->setFlags(Qt::NoItemFlags);
        mList->insertItem(0, item);
    } else {
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        mList->addItem(item);
    }
    return item;
}

// Takes either the name of a cached resource or a file path. A picture that can't be read gives a
// null image, which cellIcon() turns into an empty cell.
QImage WChatShortcuts::pictureOf(const QString &name)
{
    if (KNetworkCache::isRessource(name)) {
        KNetworkCache *cache = KChatServices::cache();
        return QImage::fromData(cache ? cache->ressource(name) : QByteArray());
    }
    // The first frame of an animation.
    QImageReader reader(name);
    return reader.read();
}

// Draws the picture centred on a square canvas, shrinking it if needed but never enlarging it.
// With a side of 32, a picture of 64 by 16 is scaled by its longer edge to 32 by 8 and drawn at
// 0,12, while one of 20 by 20 keeps its size and is drawn at 6,6.
QPixmap WChatShortcuts::cellIcon(const QImage &source, int side, const QColor &base)
{
    QImage picture = source;
    if (!picture.isNull() && (picture.width() >= side || picture.height() >= side)) {
        picture = picture.width() > picture.height() ? picture.scaledToWidth(side, Qt::SmoothTransformation)
                                                     : picture.scaledToHeight(side, Qt::SmoothTransformation);
    }
    QImage canvas(side, side, QImage::Format_ARGB32);
    canvas.fill(base);
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPoint(side / 2 - picture.width() / 2, side / 2 - picture.height() / 2), picture);
    }
    // White shows the background through.
    for (int y = 0; y < side; ++y) {
        // The cast relies on the canvas being Format_ARGB32, where each pixel is one QRgb.
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Only fully opaque, pure white pixels are cleared: 0xFFFFFFFF becomes 0, while
            // 0xFFFEFFFF stays. White inside the picture is affected just as the canvas around it
            // is.
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu && qAlpha(line[x]) == 255)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(canvas);
}

void WChatShortcuts::updateNextItem()
{
    if (mNextItem >= mList->count()) {
        mIconTimer.stop();
        return;
    }
    // The index moves on before the picture is loaded, so one that can't be read isn't tried
    // again.
    QListWidgetItem *item = mList->item(mNextItem++);
    const QPixmap icon =
        cellIcon(pictureOf(item->data(PictureRole).toString()), IconSide, palette().color(QPalette::Base));
    // The icon is no change of the sequence: itemChanged has nothing to do.
    const QSignalBlocker quiet(mList);
    item->setIcon(QIcon(icon));
    mList->viewport()->update();
}

void WChatShortcuts::selectionChanged()
{
    const QList<QListWidgetItem *> selected = mList->selectedItems();
    // Starts out false for an empty selection; otherwise a single built-in picture among the
    // selected is enough to disable Delete.
    bool custom = !selected.isEmpty();
    for (QListWidgetItem *item : selected)
        custom = custom && !isBuiltIn(item->data(PictureRole).toString());
    mDeleteButton->setEnabled(custom);
    mPreviewTimer.start();
}

void WChatShortcuts::updateImage()
{
    const QList<QListWidgetItem *> selected = mList->selectedItems();
    // The preview shows one picture only, so no selection or a multiple one clears it.
    if (selected.size() != 1) {
        mPreview->clearMovie();
        return;
    }
    const QString picture = selected.first()->data(PictureRole).toString();
    if (KNetworkCache::isRessource(picture)) {
        KNetworkCache *cache = KChatServices::cache();
        mPreview->setMovie(cache ? cache->ressource(picture) : QByteArray(), QByteArray());
    } else {
        mPreview->setMovieFile(picture);
    }
}

void WChatShortcuts::renameSelection()
{
    const QList<QListWidgetItem *> selected = mList->selectedItems();
    if (selected.size() != 1)
        return;
    QListWidgetItem *item = selected.first();
    mList->clearSelection();
    mList->setCurrentItem(item);
    mList->editItem(item);
}

// The row is captured instead of the item, because the item could be deleted before the queued
// call runs; item() then gives null if the row no longer exists.
void WChatShortcuts::refuse(QListWidgetItem *item, const QString &text)
{
    const int row = mList->row(item);
    // The editor that just closed is opened again once its closing is over.
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            if (QListWidgetItem *again = mList->item(row))
                mList->editItem(again);
        },
        Qt::QueuedConnection);
    WError::showError(tr("Invalid sequence"), text, this, mList);
}

// Runs again for the changes it makes itself, and the test for equal texts ends those nested
// calls. For example, with abc held and abcdefgh typed, setText() puts abc back, the nested call
// sees no difference and returns, and then the refusal is shown.
void WChatShortcuts::itemChanged(QListWidgetItem *item)
{
    const QString typed = item->text();
    const QString held = item->data(SequenceRole).toString();
    const QString picture = item->data(PictureRole).toString();
    if (typed == held)
        return;
    KChatShortcuts *table = KChatServices::shortcuts();
    // An emptied text is quietly put back: a shortcut is removed by deleting its picture, not by
    // clearing its sequence.
    if (typed.isEmpty() || !table || isBuiltIn(picture)) {
        item->setText(held);
        return;
    }
    // The same limit as WChatShortcut::MaxSequence; change the two together.
    if (typed.size() > 7) {
        item->setText(held);
        refuse(item, tr("The key sequence is too long."));
        return;
    }
    if (table->hasSequence(typed)) {
        item->setText(held);
        refuse(item, tr("The key sequence is already used."));
        return;
    }
    table->setShortcutSequence(picture, typed);
    // The accepted sequence is stored first. The change signal this raises then finds text and
    // data equal, instead of taking the sequence for a new one and refusing it as already used.
    item->setData(SequenceRole, typed);
    item->setText(typed);
}

void WChatShortcuts::deleteSelection()
{
    KChatShortcuts *table = KChatServices::shortcuts();
    const QList<QListWidgetItem *> selected = mList->selectedItems();
    for (QListWidgetItem *item : selected) {
        const QString picture = item->data(PictureRole).toString();
        if (isBuiltIn(picture))
            continue;
        if (table)
            table->removeShortcutPicture(picture);
        // The row must be read before the item is deleted. If mNextItem is 5 and row 2 goes, the
        // item waiting at 5 moves up to 4, so the index has to follow or one icon would be
        // skipped.
        const int row = mList->row(item);
        delete item;
        // The icon loader keeps pointing at the item it was to load.
        if (row < mNextItem)
            --mNextItem;
    }
}

// Lets the Delete key do the same as the button while the list has the focus. Returning true keeps
// the key from the list's own handling.
bool WChatShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelection();
        return true;
    }
    return WDialog::eventFilter(watched, event);
}

// Finds the lowest free numbered sequence: with seq001 and seq002 taken it returns seq003. The
// number is padded to three digits, and seq1000 would still fit the limit of seven characters.
QString WChatShortcuts::nextSequence()
{
    KChatShortcuts *table = KChatServices::shortcuts();
    const QString first = tr("seq001");
    if (!table || !table->hasSequence(first))
        return first;
    for (int n = 2;; ++n) {
        const QString sequence = tr("seq%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!table->hasSequence(sequence))
            return sequence;
    }
}

void WChatShortcuts::createNewShortcut()
{
    QSettings *settings = KCurrentNetwork::settings();
    QString start = settings ? settings->value(QLatin1String(kDirectoryKey)).toString() : QString();
    // The setting holds the full path of the last picture chosen, not just its folder, so the
    // dialog can open with that file selected. If the file is gone, the user's pictures folder is
    // used.
    if (start.isEmpty() || !QFileInfo::exists(start))
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    const QString filter = tr("Pictures (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose picture for the new shortcut"), start, filter);
    if (path.isEmpty())
        return;
    if (settings)
        settings->setValue(QLatin1String(kDirectoryKey), QFileInfo(path).absoluteFilePath());
    addPictureFile(path);
}

void WChatShortcuts::addPictureFile(const QString &path)
{
    KNetworkCache *cache = KChatServices::cache();
    KChatShortcuts *table = KChatServices::shortcuts();
    if (!cache || !table)
        return;
    // Override cursors are stacked, so this one has to be restored before the early return below.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QSize size;
    const QString name = cache->addRessourceFromFile(path, &size);
    QGuiApplication::restoreOverrideCursor();
    if (name.isEmpty())
        return;
    const QString sequence = nextSequence();
    table->addShortcut(sequence, name, size);
    QListWidgetItem *item = addShortcutItem(sequence, name);
    // The new item is in the last row. If ten icons were loaded, mNextItem is 10 and the count now
    // 11, so the loader is through and this icon is loaded here. If only four were loaded, the
    // running timer gets to it in turn.
    if (mNextItem >= mList->count() - 1) {
        mNextItem = mList->row(item);
        updateNextItem();
    }
    mList->clearSelection();
    mList->setCurrentItem(item);
    // Opens the editor on the proposed sequence so that the user can type a better one;
    // itemChanged() checks the result.
    mList->editItem(item);
}
