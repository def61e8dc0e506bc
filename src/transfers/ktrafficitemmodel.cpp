/*
 * Presents the manager's transfers as a tree for item views: fixed categories on top, transfers
 * below them, a folder download's files below the folder, and a file's sources below the file once
 * it has two. The manager, the folders and the files signal in pairs around each change; the first
 * of a pair opens a row change and the second closes it, so both have to decide alike whether the
 * item has a row. The model keeps its own category lists, row numbers, column texts and filter
 * keys, filled when an item is added and dropped when it is removed. Filter keys flow upwards,
 * from source to file to folder. Actions go back to the items, one by one or in bulk, after a
 * question to the user where a transfer would be lost.
 */
#include "transfers/ktrafficitemmodel.h"

#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadfilefromupload.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficuserupload.h"
#include "users/kuseraccepted.h"

#include <QBrush>
#include <QPointer>

#include <algorithm>

namespace {

// Column caches: size text, progress, speed text, remaining time text, and an empty slot.
enum ECache {
    // The values index the entries of mColumnCache, and CacheCount gives each entry its length, so
    // a new slot belongs before it and has to be filled in fillCache.
    CacheSize,
    CacheProgress,
    CacheSpeed,
    CacheRemaining,
    CacheEmpty,
    CacheCount
};

// The contact asks for a password: 6 with the bit 0x80 set gives 134. A Protected error without
// ByPeer doesn't match.
constexpr qint32 kProtectedByPeer = KTrafficItem::Protected | KTrafficItem::ByPeer;

// Both tables are indexed by the category number, so their order has to follow ECategory and each
// category needs an entry in both.
const char *const kCategoryIcons[] = {":/wtraffics/downloads", ":/wtraffics/uploads", ":/wtraffics/httpuploads",
                                      ":/wtraffics/localuploads"};
const char *const kCategoryPixmaps[] = {":/largeicons/download.png", ":/largeicons/upload.png",
                                        ":/largeicons/httpupload.png", ":/largeicons/localupload.png"};

// Ids padded so that texts that only differ by the id still sort by it.
QString idKey(const KTrafficItem *item)
{
    // Id 42 becomes "0000000042". Without the zeros "10" would sort before "9" as text.
    return QStringLiteral("%1").arg(item->id(), 10, 10, QLatin1Char('0'));
}

// Tells whether a state change can alter a filter key. Requesting (0x26) to Downloading (0x29)
// differs in neither bit and gives false; QueuedByMe (0x14) to Requesting (0x26) differs in both
// and gives true. Completed has neither bit, hence the two extra tests. WaitingForUser to Aborted
// gives false, as both have key 3.
bool crossesFilterBoundary(qint32 oldState, qint32 newState)
{
    const qint32 bits = KTrafficItem::QueuedBit | KTrafficItem::ActiveBit;
    return ((oldState ^ newState) & bits) != 0 || oldState == KTrafficItem::Completed
        || newState == KTrafficItem::Completed;
}

} // namespace

// Takes over the transfers that exist already, then follows the manager's signals. Without a
// manager the categories stay empty and nothing is connected.
KTrafficItemModel::KTrafficItemModel(KNetworkTraffic *manager, QObject *parent)
    : KItemModel(parent)
    , mManager(manager)
{
    if (!mManager)
        return;
    // Sources and files first, so that a file's key can take theirs.
    QList<KTrafficItem *> items = mManager->trafficItems();
    // The sort is stable, so the other transfers keep the manager's order, which becomes their row
    // order in the categories.
    std::stable_sort(items.begin(), items.end(), [](const KTrafficItem *a, const KTrafficItem *b) {
        return a->isDownloadSource() && !b->isDownloadSource();
    });
    // No row signals are needed here, because no view can be attached to a model still under
    // construction.
    for (KTrafficItem *item : std::as_const(items))
        addItem(item);
    // A folder added before its files had no counts to read and got key 3. By now every file has
    // been counted, so this second pass gives the folder its real key.
    for (KTrafficItem *item : std::as_const(items)) {
        if (!item->isDownloadSource())
            refreshFilter(item);
    }
    connect(mManager, &KNetworkTraffic::trafficItemAboutToBeAdded, this, &KTrafficItemModel::beginInsertTrafficItem);
    connect(mManager, &KNetworkTraffic::trafficItemAdded, this, &KTrafficItemModel::endInsertTrafficItem);
    connect(mManager, &KNetworkTraffic::trafficItemAboutToBeRemoved, this, &KTrafficItemModel::beginRemoveTrafficItem);
    connect(mManager, &KNetworkTraffic::trafficItemRemoved, this, &KTrafficItemModel::endRemoveTrafficItem);
    connect(mManager, &KNetworkTraffic::trafficItemModified, this, &KTrafficItemModel::updateTrafficItem);
}

KTrafficItemModel::~KTrafficItemModel() = default;

// Chooses the top-level branch of an item. Sources, and files that belong to a folder download,
// get NoCategory because their row lies below another item; callers recognise that as a negative
// number. The answer must not change between the two signals of a pair, or a row change would be
// opened and not closed.
KTrafficItemModel::ECategory KTrafficItemModel::categoryOf(const KTrafficItem *item)
{
    switch (item->kind()) {
    case KTrafficItem::DownloadDirectory: return DownloadsCategory;
    case KTrafficItem::DownloadFile: return folderOf(item) ? NoCategory : DownloadsCategory;
    case KTrafficItem::Upload: return UploadsCategory;
    case KTrafficItem::HttpUpload: {
        const auto *http = qobject_cast<const KTrafficHttpUpload *>(item);
        return http && http->isLocalClient() ? LocalUploadsCategory : HttpUploadsCategory;
    }
    default: return NoCategory;
    }
}

QString KTrafficItemModel::categoryTitle(int category)
{
    switch (category) {
    case DownloadsCategory: return tr("Downloads");
    case UploadsCategory: return tr("Uploads");
    case HttpUploadsCategory: return tr("Uploads to private area");
    case LocalUploadsCategory: return tr("Audio/video preview");
    default: return QString();
    }
}

// Accepts any item, null included, and answers null unless it is a file inside a folder download.
// Many callers rely on this and pass items without checking their kind.
KTrafficItem *KTrafficItemModel::folderOf(const KTrafficItem *file)
{
    if (!file || !file->isDownloadFile())
        return nullptr;
    return static_cast<const KTrafficDownloadFile *>(file)->directory();
}

QList<KTrafficItem *> KTrafficItemModel::filesOf(const KTrafficItem *folder)
{
    if (!folder || !folder->isDownloadDirectory())
        return {};
    const QList<KTrafficDownloadFile *> files = static_cast<const KTrafficDownloadDirectory *>(folder)->files();
    return QList<KTrafficItem *>(files.cbegin(), files.cend());
}

// A category index carries its own number as internal id, the other indexes carry an item's
// address. An address never falls below CategoryCount, so this comparison tells the two apart.
bool KTrafficItemModel::isCategory(const QModelIndex &index)
{
    return index.isValid() && index.internalId() < quintptr(CategoryCount);
}

// The category test has to come before the cast: a category's internal id is a small number and
// must not be used as a pointer.
KTrafficItem *KTrafficItemModel::itemAt(const QModelIndex &index)
{
    if (!index.isValid() || isCategory(index))
        return nullptr;
    return static_cast<KTrafficItem *>(index.internalPointer());
}

// Gives the visible children only. A file with a single source counts as having none, and the
// insert and remove handlers for sources follow the same rule.
QList<KTrafficItem *> KTrafficItemModel::childrenOf(const KTrafficItem *item) const
{
    if (item->isDownloadDirectory())
        return filesOf(item);
    if (item->isDownloadFile()) {
        const QList<KTrafficDownloadSource *> sources = static_cast<const KTrafficDownloadFile *>(item)->sources();
        // One source is the file itself: it shows from the second on.
        if (sources.size() < 2)
            return {};
        return QList<KTrafficItem *>(sources.cbegin(), sources.cend());
    }
    return {};
}

// Builds an index for each level: a category stores its row as id, everything below stores the
// item's pointer. parent() and itemAt() depend on this encoding. A row past the end gives an
// invalid index.
QModelIndex KTrafficItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return QModelIndex();
    if (!parent.isValid()) {
        if (row >= CategoryCount)
            return QModelIndex();
        return createIndex(row, column, quintptr(row));
    }
    if (isCategory(parent)) {
        const QList<KTrafficItem *> &list = mCategories.at(size_t(parent.internalId()));
        if (row >= list.size())
            return QModelIndex();
        return createIndex(row, column, list.at(row));
    }
    // A folder's file by its row: no list of the folder's files is made for one index.
    KTrafficItem *above = itemAt(parent);
    if (above && above->isDownloadDirectory()) {
        KTrafficItem *file = static_cast<const KTrafficDownloadDirectory *>(above)->fileAt(row);
        return file ? createIndex(row, column, file) : QModelIndex();
    }
    const QList<KTrafficItem *> children = above ? childrenOf(above) : QList<KTrafficItem *>();
    if (row >= children.size())
        return QModelIndex();
    return createIndex(row, column, children.at(row));
}

// Climbs one level: a source to its file, a file in a folder to the folder, the rest to their
// category. Categories have no item and so end at the root. The parent index is in column 0, where
// the children hang.
QModelIndex KTrafficItemModel::parent(const QModelIndex &child) const
{
    KTrafficItem *item = itemAt(child);
    if (!item)
        return QModelIndex();
    if (item->isDownloadSource()) {
        KTrafficDownloadFile *file = static_cast<KTrafficDownloadSource *>(item)->file();
        return file ? indexOfObject(file) : QModelIndex();
    }
    if (KTrafficItem *folder = item->isDownloadFile() ? folderOf(item) : nullptr)
        return indexOfObject(folder);
    const int category = categoryOf(item);
    if (category < 0)
        return QModelIndex();
    // A category's row and its internal id are the same number, as in index().
    return createIndex(category, 0, quintptr(category));
}

// Children hang on column 0 only, as Qt expects of tree models. A folder is asked for its count
// directly, so no list of its files is built each time a view asks.
int KTrafficItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return CategoryCount;
    if (isCategory(parent))
        return int(mCategories.at(size_t(parent.internalId())).size());
    KTrafficItem *item = itemAt(parent);
    if (item && item->isDownloadDirectory())
        return static_cast<const KTrafficDownloadDirectory *>(item)->fileCount();
    return item ? int(childrenOf(item).size()) : 0;
}

int KTrafficItemModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

Qt::ItemFlags KTrafficItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant KTrafficItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn: return tr("Name");
    case StateColumn: return tr("State");
    case UserColumn: return tr("User");
    case SizeColumn: return tr("Size");
    case ProgressColumn: return tr("Progress");
    case SpeedColumn: return tr("Speed");
    case RemainingTimeColumn: return tr("Remaining time");
    case ShutdownColumn: return tr("Shutdown");
    default: return QVariant();
    }
}

QVariant KTrafficItemModel::data(const QModelIndex &index, int role) const
{
    // The invalid index stands for the whole list, which has a picture and a title of its own.
    if (!index.isValid()) {
        if (role == ThumbnailRole)
            return pngPixmap(QStringLiteral(":/largeicons/transfers.png"));
        if (role == TitleRole)
            return tr("All transfers");
        return QVariant();
    }
    // A category shows its text and pictures in the first column only, for example "Downloads
    // (3)". The count covers the rows directly below, so a folder download with 50 files counts as
    // one.
    if (isCategory(index)) {
        const int category = int(index.internalId());
        const bool first = index.column() == 0;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case NameRole:
            if (!first)
                return QVariant();
            return QString(categoryTitle(category)
                           + QStringLiteral(" (%1)").arg(mCategories.at(size_t(category)).size()));
        case Qt::DecorationRole: return first ? QVariant(pngIcon(QLatin1String(kCategoryIcons[category]))) : QVariant();
        case ThumbnailRole: return first ? QVariant(pngPixmap(QLatin1String(kCategoryPixmaps[category]))) : QVariant();
        case DescriptionRole: return first ? QVariant(categoryTitle(category)) : QVariant();
        case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
        // The number is the key whatever column is sorted, so the categories keep their order
        // among themselves.
        case SortKeyRole: return category;
        // The same text as a transfer with key 1, whatever the category holds, even when it is
        // empty.
        case FilterTextRole: return QStringLiteral("BQ");
        default: return QVariant();
        }
    }
    KTrafficItem *item = itemAt(index);
    return item ? itemData(item, index.column(), role) : QVariant();
}

// Answers for one transfer. The measured columns (size, progress, speed, remaining time) come from
// the cache in their display role, while the detail roles further down ask the item itself and may
// be newer than the column.
QVariant KTrafficItemModel::itemData(KTrafficItem *item, int column, int role) const
{
    // Reads the value stored at the last fillCache. An item without an entry, not yet added or
    // already removed, is asked directly.
    const auto cached = [this, item](int slot) -> QVariant {
        const auto it = mColumnCache.constFind(item);
        if (it != mColumnCache.cend())
            return it->at(slot);
        switch (slot) {
        case CacheSize: return item->sizeText();
        case CacheProgress: return item->progress();
        case CacheSpeed: return item->speedText();
        case CacheRemaining: return item->remainingTimeText();
        default: return QVariant();
        }
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn: return item->fileName();
        case StateColumn: return item->stateText();
        case UserColumn: return item->userName();
        case SizeColumn: return cached(CacheSize);
        case ProgressColumn: return cached(CacheProgress);
        case SpeedColumn: return cached(CacheSpeed);
        case RemainingTimeColumn: return cached(CacheRemaining);
        case ShutdownColumn: return item->shutdownWhenCompleted();
        default: return QVariant();
        }
    case Qt::DecorationRole: return column == NameColumn ? QVariant(item->icon()) : QVariant();
    case Qt::ToolTipRole:
        // The cast cuts the fraction off: 0.755 shows as 75%, and 100% appears only once progress
        // reaches 1.0.
        if (column == ProgressColumn)
            return QString(QString::number(int(cached(CacheProgress).toDouble() * 100.0)) + QLatin1Char('%'));
        if (column == ShutdownColumn)
            return item->shutdownWhenCompleted() ? tr("Yes") : tr("No");
        return itemData(item, column, Qt::DisplayRole).toString();
    case Qt::TextAlignmentRole:
        if (column == SizeColumn || column == SpeedColumn || column == RemainingTimeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole: return column == ProgressColumn ? QVariant(QBrush(item->stateColor())) : QVariant();
    case ItemRole: return QVariant::fromValue<KItem *>(item);
    case SortKeyRole: return sortKey(item, column);
    case FilterTextRole: {
        // Key 1 is completed or running, 2 is queued, 3 is anything else, also used for an item
        // the model does not know. Key 1 gives both letters, so a completed or running transfer
        // also matches a search for "Q"; key 3 gives no text at all.
        const int key = mFilterKeys.value(item, 3);
        if (key == 1)
            return QStringLiteral("BQ");
        if (key == 2)
            return QStringLiteral("Q");
        return QVariant();
    }
    case ThumbnailRole: return item->thumbnailPixmap();
    case DescriptionRole:
    case LocationTextRole: return item->data(role);
    // A source reports no bytes and, below, no file. A total over a file and its sources therefore
    // counts the file once.
    case SizeBytesRole: return item->isDownloadSource() ? qint64(0) : item->size();
    case FileCountRole:
        if (item->isDownloadDirectory())
            return qint32(static_cast<const KTrafficDownloadDirectory *>(item)->fileCount());
        return item->isDownloadSource() ? 0 : 1;
    case SizeTextRole: return KTranslator::formatSize(item->isDownloadSource() ? qint64(0) : item->size());
    case ModifiedTextRole: return KTranslator::dateTimeText(item->date());
    case StateIconRole: return item->stateIcon();
    case StateTextRole: {
        // The details say what stopped it, beside the short state of the column.
        const QString problem = item->problemText();
        return problem.isEmpty() ? item->stateText() : item->stateText() + QStringLiteral(": ") + problem;
    }
    case UserNameRole: return item->userName();
    case SpeedTextRole: return item->speedText();
    case RemainingTimeTextRole: return item->remainingTimeText();
    case ProgressTextRole: return item->sizeText();
    case ProgressRole: return item->progress();
    case StateColorRole: return item->stateColor();
    case ShutdownWhenCompletedRole: return item->shutdownWhenCompleted();
    case FolderTextRole: return column == NameColumn ? QVariant(folderText(item)) : QVariant();
    case UserStartedRole: return item->userStarted();
    default: return QVariant();
    }
}

// Every key ends in the item's id, so equal values still have a fixed order and rows don't swap
// places at each update.
QVariant KTrafficItemModel::sortKey(KTrafficItem *item, int column) const
{
    const qint64 id = item->id();
    switch (column) {
    // The leading digit puts folders before files in ascending order, whatever their names.
    case NameColumn:
        return QString((item->isDownloadDirectory() ? QStringLiteral("0") : QStringLiteral("1")) + item->fileName()
                       + idKey(item));
    case StateColumn: return QString(item->stateText() + item->fileName() + idKey(item));
    case UserColumn: return QString(item->userName() + item->fileName() + idKey(item));
    // The id fills the low 20 bits and the size lies above it: 3 bytes with id 5 give 3 * 1048576
    // + 5 = 3145733. This orders by size first as long as ids stay below 1048576.
    case SizeColumn: return qint64((qMax<qint64>(0, item->size()) << 20) | id);
    // The id only adds a small fraction: id 250 adds 0.00025.
    case ProgressColumn: return item->progress() + double(id) / 1000000.0;
    // An unmeasured speed is -1 and is raised to 0, so it sorts with the transfers that stand
    // still.
    case SpeedColumn: return qMax(0.0, item->speed()) + double(id) / 1000000.0;
    // Unknown time is -1 and counts as 0. It has to be raised before the shift, since a negative
    // number would not combine with the id.
    case RemainingTimeColumn: return qint64((qint64(qMax(0, item->remainingTime())) << 32) | id);
    case ShutdownColumn: return qint64((qint64(item->shutdownWhenCompleted() ? 1 : 0) << 24) | id);
    default: return QVariant();
    }
}

// Returns the subfolder of a file with forward slashes, or an empty string when the file lies
// directly in its folder or the item is of another kind.
QString KTrafficItemModel::folderText(const KTrafficItem *item)
{
    // Many files of one folder share their names: their rows say where each one lies, a
    // file of a folder download below the folder, an upload in my shared folders.
    QString path;
    if (const KTrafficItem *folder = folderOf(item)) {
        // The backslash at the end keeps a folder "Music" from matching a path in "Music2". The
        // comparison ignores case, as Windows paths do.
        const QString top = folder->filePath() + u'\\';
        if (item->filePath().startsWith(top, Qt::CaseInsensitive))
            path = item->filePath().mid(top.size());
    } else if (item->kind() == KTrafficItem::Upload && !qobject_cast<const KTrafficUserUpload *>(item)) {
        // "\\me\folder\sub\name": the path below my name.
        const QString shared = item->filePath();
        // The search starts at 2 to skip the leading backslashes. In "\\me\folder\sub\name" it
        // finds position 4, which leaves "folder\sub\name".
        const qsizetype mine = shared.startsWith(QLatin1String("\\\\")) ? shared.indexOf(u'\\', 2) : -1;
        if (mine > 0)
            path = shared.mid(mine + 1);
    }
    // "folder\sub\name" ends as "folder/sub". A bare name has no backslash and gives -1; a path
    // with its only backslash in front gives 0. Both mean there is no folder to show.
    const qsizetype last = path.lastIndexOf(u'\\');
    if (last <= 0)
        return QString();
    return path.left(last).replace(u'\\', u'/');
}

// The way back from an item to its index in column 0. It is invalid for null, for other objects
// and for an item without a visible row, and the handlers below use that as their test for whether
// a view is concerned.
QModelIndex KTrafficItemModel::indexOfObject(QObject *object) const
{
    auto *item = qobject_cast<KTrafficItem *>(object);
    if (!item)
        return QModelIndex();
    if (item->isDownloadSource()) {
        const KTrafficDownloadFile *file = static_cast<KTrafficDownloadSource *>(item)->file();
        if (!file)
            return QModelIndex();
        const QList<KTrafficDownloadSource *> sources = file->sources();
        // A file's only source has no row, in agreement with childrenOf().
        const qsizetype row = sources.size() < 2 ? -1 : sources.indexOf(static_cast<KTrafficDownloadSource *>(item));
        return row < 0 ? QModelIndex() : createIndex(int(row), 0, item);
    }
    if (item->isDownloadFile()) {
        if (const KTrafficItem *folder = folderOf(item)) {
            const int row = static_cast<const KTrafficDownloadDirectory *>(folder)->rowOf(
                static_cast<KTrafficDownloadFile *>(item));
            return row < 0 ? QModelIndex() : createIndex(int(row), 0, item);
        }
    }
    const int category = categoryOf(item);
    if (category < 0)
        return QModelIndex();
    const int row = rowInCategory(category, item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

// Looks a row up in a hash instead of searching the list. The hash is rebuilt here, on demand,
// after a removal has shifted rows. The result is -1 for an item outside the category.
int KTrafficItemModel::rowInCategory(int category, const KTrafficItem *item) const
{
    QHash<const KTrafficItem *, int> &rows = mRows[size_t(category)];
    if (mRowsStale[size_t(category)]) {
        const QList<KTrafficItem *> &items = mCategories.at(size_t(category));
        rows.clear();
        rows.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            rows.insert(items.at(i), int(i));
        mRowsStale[size_t(category)] = false;
    }
    return rows.value(item, -1);
}

// A single transfer or source is judged by its own state. A file takes the lowest key among its
// sources, so one queued (2) and one downloading (1) give 1. With nothing below, the key stays 3.
int KTrafficItemModel::filterKey(const KTrafficItem *item) const
{
    QList<KTrafficItem *> below;
    if (item->isDownloadDirectory()) {
        below = filesOf(item);
    } else if (item->isDownloadFile()) {
        const QList<KTrafficDownloadSource *> sources = static_cast<const KTrafficDownloadFile *>(item)->sources();
        below = QList<KTrafficItem *>(sources.cbegin(), sources.cend());
    } else {
        if (item->isCompleted() || item->isActive())
            return 1;
        return item->isQueued() ? 2 : 3;
    }
    int best = 3;
    for (const KTrafficItem *child : std::as_const(below))
        best = qMin(best, filterKey(child));
    return best;
}

// Makes an item known to the model: connections, cached texts, filter key and, if it has a
// category, its row at the end. For a new transfer it must run between beginInsertRows and
// endInsertRows, because it is what makes the category list grow.
void KTrafficItemModel::addItem(KTrafficItem *item)
{
    if (item->isDownloadFile()) {
        auto *file = static_cast<KTrafficDownloadFile *>(item);
        connect(file, &KTrafficDownloadFile::sourceAboutToBeAdded, this,
                &KTrafficItemModel::beginInsertTrafficDownloadSource);
        connect(file, &KTrafficDownloadFile::sourceAdded, this, &KTrafficItemModel::endInsertTrafficDownloadSource);
        connect(file, &KTrafficDownloadFile::sourceAboutToBeRemoved, this,
                &KTrafficItemModel::beginRemoveTrafficDownloadSource);
        connect(file, &KTrafficDownloadFile::sourceRemoved, this, &KTrafficItemModel::endRemoveTrafficDownloadSource);
    }
    if (item->isDownloadDirectory()) {
        auto *folder = static_cast<KTrafficDownloadDirectory *>(item);
        connect(folder, &KTrafficDownloadDirectory::downloadAboutToBeAdded, this,
                &KTrafficItemModel::beginInsertTrafficDownload);
        connect(folder, &KTrafficDownloadDirectory::downloadAdded, this, &KTrafficItemModel::endInsertTrafficDownload);
        connect(folder, &KTrafficDownloadDirectory::downloadAboutToBeRemoved, this,
                &KTrafficItemModel::beginRemoveTrafficDownload);
        connect(folder, &KTrafficDownloadDirectory::downloadRemoved, this,
                &KTrafficItemModel::endRemoveTrafficDownload);
    }
    fillCache(item);
    connect(item, &KTrafficItem::stateChanged, this, &KTrafficItemModel::updateFilter);
    // A folder reads its key from the counts its files keep up to date, so adding one does not
    // walk through all its files and their sources.
    setFilterKey(item, item->isDownloadDirectory() ? folderFilterKey(item) : filterKey(item));
    connect(item, &KItem::actionsChanged, this, &KItemModel::emit_actionsChanged);
    const int category = categoryOf(item);
    if (category >= 0) {
        // The row goes to the end, where beginInsertTrafficItem announced it.
        mCategories[size_t(category)].append(item);
        // A stale hash is left alone, since its next rebuild picks up the new item from the list
        // anyway.
        if (!mRowsStale[size_t(category)])
            mRows[size_t(category)].insert(item, int(mCategories[size_t(category)].size() - 1));
    }
}

// Forgets everything kept under the item's address, so that a later item created at the same
// address doesn't inherit it. The item must still be alive and know its folder, because the
// folder's count has to go down by one. The category list is left to the caller.
void KTrafficItemModel::removeItem(KTrafficItem *item)
{
    disconnect(item, nullptr, this, nullptr);
    mColumnCache.remove(item);
    const int key = mFilterKeys.value(item, -1);
    mFilterKeys.remove(item);
    if (const KTrafficItem *folder = folderOf(item); folder && key >= 0) {
        // Uses find() rather than the index operator, which would create new counts for a folder
        // that has already been removed.
        auto counts = mFolderKeyCounts.find(folder);
        if (counts != mFolderKeyCounts.end())
            --(*counts)[size_t(key)];
    }
    mFolderKeyCounts.remove(item);
}

// Stores the key and moves the item from one count of its folder to another. A file going from 2
// to 1 lowers counts[2] and raises counts[1]; a file new to the model has no old key and only
// raises one. Slot 0 stays unused. Keys must be changed through here, or the counts drift away
// from the files.
void KTrafficItemModel::setFilterKey(KTrafficItem *item, int key)
{
    const int old = mFilterKeys.value(item, -1);
    mFilterKeys.insert(item, key);
    if (old == key)
        return;
    // A folder's key is the best of its files': it follows their counts.
    if (const KTrafficItem *folder = folderOf(item)) {
        std::array<int, 4> &counts = mFolderKeyCounts[folder];
        if (old >= 0)
            --counts[size_t(old)];
        ++counts[size_t(key)];
    }
}

// The first count above zero decides: no file with key 1, three with key 2 and forty with key 3
// give 2. The cost does not depend on the number of files.
int KTrafficItemModel::folderFilterKey(const KTrafficItem *folder) const
{
    const auto counts = mFolderKeyCounts.constFind(folder);
    if (counts == mFolderKeyCounts.cend())
        return 3;
    for (int key = 1; key < 3; ++key) {
        if ((*counts)[size_t(key)] > 0)
            return key;
    }
    return 3;
}

// Takes a snapshot of the measured columns. The entry also marks the item as known:
// updateTrafficItem ignores items without one.
void KTrafficItemModel::fillCache(KTrafficItem *item)
{
    QVector<QVariant> &entry = mColumnCache[item];
    entry.resize(CacheCount);
    entry[CacheSize] = item->sizeText();
    entry[CacheProgress] = item->progress();
    entry[CacheSpeed] = item->speedText();
    entry[CacheRemaining] = item->remainingTimeText();
    entry[CacheEmpty] = QVariant();
}

// Leaves unknown items alone. Storing a key for an item that is not yet added or already removed
// would create an entry, and a count in its folder, that nothing takes back.
void KTrafficItemModel::refreshFilter(KTrafficItem *item)
{
    if (!mFilterKeys.contains(item))
        return;
    setFilterKey(item, item->isDownloadDirectory() ? folderFilterKey(item) : filterKey(item));
}

// Runs before the item is in the list, so the current size is the row it will get. Items without a
// category open no row change here.
void KTrafficItemModel::beginInsertTrafficItem(KTrafficItem *item)
{
    const int category = categoryOf(item);
    if (category < 0)
        return;
    const int row = int(mCategories.at(size_t(category)).size());
    beginInsertRows(index(category, 0), row, row);
}

void KTrafficItemModel::endInsertTrafficItem(KTrafficItem *item)
{
    addItem(item);
    // The same test as in beginInsertTrafficItem, so that begin and end stay paired.
    if (categoryOf(item) >= 0)
        endInsertRows();
    // A new source changes what its file has to show.
    if (item->isDownloadSource()) {
        if (KTrafficDownloadFile *file = static_cast<KTrafficDownloadSource *>(item)->file()) {
            refreshFilter(file);
            if (KTrafficItem *folder = folderOf(file))
                refreshFilter(folder);
        }
    }
}

// Announces the row while the item is still in the category list.
void KTrafficItemModel::beginRemoveTrafficItem(KTrafficItem *item)
{
    const int category = categoryOf(item);
    if (category < 0)
        return;
    const int row = rowInCategory(category, item);
    if (row >= 0)
        beginRemoveRows(index(category, 0), row, row);
}

// The removed item must still be alive here, as its kind and folder are read again. The list is
// unchanged since beginRemoveTrafficItem, so the lookup gives the same row, and -1 means that no
// removal was opened.
void KTrafficItemModel::endRemoveTrafficItem(KTrafficItem *item)
{
    removeItem(item);
    const int category = categoryOf(item);
    if (category < 0)
        return;
    const int row = rowInCategory(category, item);
    if (row < 0)
        return;
    QList<KTrafficItem *> &items = mCategories[size_t(category)];
    // With five rows, taking row 4 leaves a size of 4, so only its own hash entry goes. Taking row
    // 1 shifts the three rows after it, and the hash is marked for a rebuild.
    items.removeAt(row);
    // The last row goes without moving the others.
    if (row == items.size())
        mRows[size_t(category)].remove(item);
    else
        mRowsStale[size_t(category)] = true;
    endRemoveRows();
}

// Runs before the file's list grows. A first source shows no row. The second makes both visible at
// once, so rows 0 and 1 are announced together; from the third on, one row is added at the end.
void KTrafficItemModel::beginInsertTrafficDownloadSource(KTrafficDownloadSource *source)
{
    KTrafficDownloadFile *file = source ? source->file() : nullptr;
    if (!file)
        return;
    const QModelIndex parent = indexOfObject(file);
    if (!parent.isValid())
        return;
    const int before = int(file->sources().size());
    if (before == 1)
        beginInsertRows(parent, 0, 1);
    else if (before > 1)
        beginInsertRows(parent, before, before);
}

void KTrafficItemModel::endInsertTrafficDownloadSource(KTrafficDownloadSource *source)
{
    KTrafficDownloadFile *file = source ? source->file() : nullptr;
    // The list has grown by now: more than one source here means at least one before, the cases in
    // which a row change was opened.
    if (file && file->sources().size() > 1 && indexOfObject(file).isValid())
        endInsertRows();
}

// The reverse of inserting: going from two sources to one hides both rows, because the remaining
// one is shown as the file itself. With three or more, only the row of the leaving source goes.
void KTrafficItemModel::beginRemoveTrafficDownloadSource(KTrafficDownloadSource *source)
{
    KTrafficDownloadFile *file = source ? source->file() : nullptr;
    if (!file)
        return;
    const QModelIndex parent = indexOfObject(file);
    if (!parent.isValid())
        return;
    const QList<KTrafficDownloadSource *> sources = file->sources();
    const int before = int(sources.size());
    if (before == 2)
        beginRemoveRows(parent, 0, 1);
    else if (before > 2)
        beginRemoveRows(parent, int(sources.indexOf(source)), int(sources.indexOf(source)));
}

void KTrafficItemModel::endRemoveTrafficDownloadSource(KTrafficDownloadSource *source)
{
    KTrafficDownloadFile *file = source ? source->file() : nullptr;
    if (!file)
        return;
    // A source left over means there were two or more before, so a removal is open. The source
    // must still name its file here, or the removal could not be closed.
    if (!file->sources().isEmpty() && indexOfObject(file).isValid())
        endRemoveRows();
    // The file has lost what that source gave it.
    refreshFilter(file);
    if (KTrafficItem *folder = folderOf(file))
        refreshFilter(folder);
}

// Runs before the file joins the folder's list, so fileCount() is the row it will take. A folder
// without a valid index opens no row change.
void KTrafficItemModel::beginInsertTrafficDownload(KTrafficDownloadFile *file)
{
    KTrafficItem *folder = folderOf(file);
    const QModelIndex parent = indexOfObject(folder);
    if (!parent.isValid())
        return;
    const int row = static_cast<const KTrafficDownloadDirectory *>(folder)->fileCount();
    beginInsertRows(parent, row, row);
}

void KTrafficItemModel::endInsertTrafficDownload(KTrafficDownloadFile *file)
{
    KTrafficItem *folder = folderOf(file);
    if (!indexOfObject(folder).isValid())
        return;
    endInsertRows();
    refreshFilter(folder);
}

// Needs the row while the file is still in the folder's list. Without a valid folder or row
// nothing is announced.
void KTrafficItemModel::beginRemoveTrafficDownload(KTrafficDownloadFile *file)
{
    KTrafficItem *folder = folderOf(file);
    const QModelIndex parent = indexOfObject(folder);
    const int row = parent.isValid() ? static_cast<const KTrafficDownloadDirectory *>(folder)->rowOf(file) : -1;
    if (!parent.isValid() || row < 0)
        return;
    beginRemoveRows(parent, row, row);
}

// The file has left the list but must still name its folder, since the open removal is found
// through it.
void KTrafficItemModel::endRemoveTrafficDownload(KTrafficDownloadFile *file)
{
    KTrafficItem *folder = folderOf(file);
    if (!indexOfObject(folder).isValid())
        return;
    endRemoveRows();
    refreshFilter(folder);
}

// Refills the cache before dataChanged, because views read the new values while the signal is
// being delivered. An item without a row, such as a file's only source, gets fresh texts but no
// signal. Unknown items are ignored.
void KTrafficItemModel::updateTrafficItem(KTrafficItem *item)
{
    if (!item || !mColumnCache.contains(item))
        return;
    fillCache(item);
    const QModelIndex first = indexOfObject(item);
    if (!first.isValid())
        return;
    emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
}

// Passes a state change up the tree when it can matter to the filter. The order source, file,
// folder is required: a file's key is worked out from its sources, and storing it updates the
// counts from which the folder's key is read.
void KTrafficItemModel::updateFilter(KTrafficItem *item, qint32 oldState)
{
    if (!item || !crossesFilterBoundary(oldState, item->state()))
        return;
    refreshFilter(item);
    KTrafficItem *file = nullptr;
    if (item->isDownloadSource())
        file = static_cast<KTrafficDownloadSource *>(item)->file();
    else if (item->isDownloadFile())
        file = item;
    // When the file itself changed, it was refreshed above already.
    if (file && file != item)
        refreshFilter(file);
    if (KTrafficItem *folder = file ? folderOf(file) : nullptr)
        refreshFilter(folder);
}

// One selected row offers that item's own actions, plus the jump to its location if it has a user.
// Several rows offer only the bulk actions, each as soon as one of the selected items supports it.
QList<QAction *> KTrafficItemModel::actions(const QModelIndexList &selected)
{
    if (selected.size() == 1) {
        QList<QAction *> result = KItemModel::actions(selected);
        auto *item = qobject_cast<KTrafficItem *>(itemOf(selected.first()));
        KActionList *list = KActionList::instance();
        if (item && item->user() && list) {
            if (QAction *go = list->action(ActionGoToLocation))
                result.append(go);
        }
        return result;
    }
    QList<QAction *> result;
    KActionList *list = KActionList::instance();
    if (selected.size() < 2 || !list)
        return result;
    bool pause = false;
    bool resume = false;
    bool remove = false;
    for (const QModelIndex &index : selected) {
        KItem *item = itemOf(index);
        if (!item)
            continue;
        const QList<qint32> ids = item->actions();
        pause = pause || ids.contains(ActionPauseDownload) || ids.contains(ActionPauseUpload);
        resume = resume || ids.contains(ActionResumeDownload) || ids.contains(ActionResumeUpload);
        remove = remove || ids.contains(ActionDeleteDownload) || ids.contains(ActionDeleteUpload);
    }
    for (const auto &[wanted, id] : {std::pair{pause, ActionPauseTransfers}, std::pair{resume, ActionResumeTransfers},
                                     std::pair{remove, ActionDeleteTransfers}}) {
        if (QAction *action = wanted ? list->action(id) : nullptr)
            result.append(action);
    }
    return result;
}

// Translates a bulk action into the one that fits the item, since uploads and downloads have
// separate ids. Any other action gives -1, which execBulkAction skips.
qint32 KTrafficItemModel::bulkItemAction(qint32 bulkAction, const KTrafficItem *item)
{
    const bool upload = item->isAnyUpload();
    switch (bulkAction) {
    case ActionPauseTransfers: return upload ? ActionPauseUpload : ActionPauseDownload;
    case ActionResumeTransfers: return upload ? ActionResumeUpload : ActionResumeDownload;
    case ActionDeleteTransfers: return upload ? ActionDeleteUpload : ActionDeleteDownload;
    default: return -1;
    }
}

// Runs an action on one item, or hands several over to execBulkAction. For several the result is
// true even if the user declines the question.
bool KTrafficItemModel::execAction(int action, const QModelIndexList &indexes, QWidget *parent)
{
    if (indexes.isEmpty())
        return false;
    if (indexes.size() > 1) {
        execBulkAction(action, indexes, parent);
        return true;
    }
    auto *item = qobject_cast<KTrafficItem *>(itemOf(indexes.first()));
    if (!item)
        return false;
    if (action == ActionGoToLocation) {
        goToLocation(item);
        return true;
    }
    // Resuming a transfer whose contact wants a password first needs that password. The call
    // returns at once; the resume happens in setPassword when the request is accepted.
    if ((action == ActionResumeUpload || action == ActionResumeDownload) && item->isAborted()
        && item->error() == kProtectedByPeer) {
        if (KPasswordRequest *request = KMainServices::prompts().requestPassword(item->filePath(), 0, parent)) {
            connect(request, &KPasswordRequest::accepted, this, &KTrafficItemModel::setPassword);
            // The question is moot once the transfer moved on by itself.
            connect(item, &KTrafficItem::stateChanged, request, &KPasswordRequest::withdraw);
        }
        return true;
    }
    // The item may have changed state since the action was offered, so it is asked again before
    // the user is bothered with a question.
    if (!item->hasAction(action))
        return false;
    if (action == ActionDeleteUpload || action == ActionDeleteDownload || action == ActionDeleteTransfers) {
        // The text holds markup, so the file name is escaped; a name with "<" or "&" would
        // otherwise be read as part of it.
        const QString text =
            tr("If you delete the transfer, you will not be able to resume it.<br>Are you sure that you want to "
               "delete <b>%1</b> ?")
                .arg(item->fileName().toHtmlEscaped());
        if (!KMainServices::prompts().confirmTraffic(tr("${FULLPRODUCTNAME}"), text, parent))
            return false;
    }
    return item->execAction(action, parent);
}

// Asks once for the whole selection, then reduces it to distinct transfers and lets the prompts
// run the action, or runs it here if they decline.
void KTrafficItemModel::execBulkAction(qint32 action, const QModelIndexList &indexes, QWidget *parent)
{
    KTrafficPrompts &prompts = KMainServices::prompts();
    if (action == ActionDeleteTransfers) {
        const QString text = tr("If you delete those %1 transfers, you will not be able to resume them.<br>Are you "
                                "sure that you want to delete them ?")
                                 .arg(indexes.size());
        if (!prompts.confirmTraffic(tr("${FULLPRODUCTNAME}"), text, parent))
            return;
    }
    QList<KTrafficItem *> items;
    for (const QModelIndex &index : indexes) {
        // A selection can hold one index for each column of a row. Each transfer is taken once.
        if (auto *item = qobject_cast<KTrafficItem *>(itemOf(index)); item && !items.contains(item))
            items.append(item);
    }
    items = KNetworkTraffic::reduceSelection(items);
    if (items.isEmpty())
        return;
    if (prompts.runBulk(action, items, parent))
        return;
    // Without the windows' progress dialog they run here at once. A transfer deleted
    // with an earlier one is skipped.
    QList<QPointer<KTrafficItem>> guarded(items.cbegin(), items.cend());
    for (const QPointer<KTrafficItem> &item : std::as_const(guarded)) {
        if (!item)
            continue;
        const qint32 id = bulkItemAction(action, item);
        // Transfers that don't offer the action at this moment are passed over, for example those
        // already paused when the selection is paused.
        if (id != -1 && item->hasAction(id))
            item->execAction(id, parent);
    }
}

// Works out where the transfer's file lies, then asks through a signal for that folder to be shown
// with the file selected.
void KTrafficItemModel::goToLocation(KTrafficItem *item)
{
    QString path = item->filePath();
    // A push I send: the file in the contact's folder.
    if (auto *push = qobject_cast<KTrafficUserUpload *>(item); push && push->userStarted())
        path = push->remotePath();
    // A push I receive: its file in my folder, under its temporary name while incomplete.
    if (auto *received = qobject_cast<KTrafficDownloadFileFromUpload *>(item);
        received && !received->userStarted() && !received->sources().isEmpty()) {
        path = received->sharePath();
        if (!received->isCompleted())
            path += QStringLiteral(".downloading.state");
    }
    // "C:\dl\a.txt" is cut at position 5: "C:\dl" goes through folderPath and "selectitem:a.txt"
    // names the file. A path without a backslash has no folder to open.
    const qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0)
        return;
    const QString folder = folderPath(path.left(cut));
    if (folder.isEmpty())
        return;
    emit pathRequested(folder, QString(QStringLiteral("selectitem:") + path.mid(cut + 1)));
}

// Receives the answer to the password request. The transfer is looked up again by its path, since
// it may have gone or moved on while the question was open; only one still aborted for lack of a
// password is resumed.
void KTrafficItemModel::setPassword(const QString &path, const QString &password)
{
    if (!mManager)
        return;
    KTrafficItem *item = KTrafficUserUpload::isTemporaryName(path)
        ? static_cast<KTrafficItem *>(mManager->findPush(path))
        : mManager->findDownloadSource(path);
    if (!item || !item->isAborted() || item->error() != kProtectedByPeer)
        return;
    item->setPassword(password);
    // Each item holds its own password, so a folder hands it to its files and their sources, and a
    // file to its sources. All of this comes before the resume below, so the parts have it when
    // they start again.
    if (item->isDownloadDirectory()) {
        for (KTrafficItem *file : filesOf(item)) {
            file->setPassword(password);
            if (file->isDownloadFile()) {
                for (KTrafficDownloadSource *source : static_cast<KTrafficDownloadFile *>(file)->sources())
                    source->setPassword(password);
            }
        }
    } else if (item->isDownloadFile()) {
        for (KTrafficDownloadSource *source : static_cast<KTrafficDownloadFile *>(item)->sources())
            source->setPassword(password);
    }
    item->execAction(item->isAnyUpload() ? ActionResumeUpload : ActionResumeDownload, nullptr);
}
