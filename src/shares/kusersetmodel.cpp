/*
 * Presents a set of contacts as a flat table, a row for each contact, with figures read from the
 * contact's share at each request rather than copied. setPath() chooses the set and setUserSet()
 * ties its signals to the model: the signals before and after a change become the begin and end
 * calls Qt requires around it, and the modified signals become dataChanged. Rows follow the set's
 * own order, so a row number holds only until the set next changes.
 */
#include "shares/kusersetmodel.h"

#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"

#include <QDataStream>
#include <QIODevice>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace {
const QIcon &foldersIcon()
{
    static const QIcon icon(QStringLiteral(":/icons/folders.ico"));
    return icon;
}
} // namespace

KUserSetModel::KUserSetModel(QObject *parent)
    : KItemModel(parent)
{
    foldersIcon();
}

QModelIndex KUserSetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column, quintptr(row));
}

QModelIndex KUserSetModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int KUserSetModel::rowCount(const QModelIndex &parent) const
{
    // Contacts have no rows below them: a valid parent counts 0, which keeps a view from looking
    // for a tree.
    return parent.isValid() || !mSet ? 0 : mSet->count();
}

int KUserSetModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

KUserAccepted *KUserSetModel::contactAt(int row) const
{
    return mSet && row >= 0 && row < mSet->count() ? mSet->at(row) : nullptr;
}

QVariant KUserSetModel::data(const QModelIndex &index, int role) const
{
    // The invalid index stands for the list as a whole and has just a picture; other roles get
    // nothing.
    if (!index.isValid())
        return role == PictureRole ? QVariant(pngPixmap(QStringLiteral(":/avatars/group"))) : QVariant();
    KUserAccepted *contact = contactAt(index.row());
    KUserShare *root = contact ? contact->share() : nullptr;
    // A contact without a share answers no role at all, not even ItemRole, so execAction() gets no
    // contact from such a row either.
    if (!contact || !root)
        return QVariant();
    const int column = index.column();
    const QLocale locale;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ColumnUser: return root->displayName();
        case ColumnFolders: return locale.toString(root->childCount());
        case ColumnFiles: return locale.toString(root->fileCount());
        case ColumnSize: return KTranslator::formatSize(root->size());
        default: return QVariant();
        }
    case Qt::DecorationRole: return column == ColumnUser ? foldersIcon() : QIcon();
    case Qt::TextAlignmentRole: return int(column == ColumnUser ? Qt::AlignLeft : Qt::AlignRight);
    case ItemRole: return QVariant::fromValue<KItem *>(contact);
    case PlainNameRole: return contact->name();
    case UrlRole: return QUrl(QStringLiteral("tessaloom://%1").arg(contact->name()));
    // Raw numbers, because the display texts would sort wrongly: as text, 1,200 comes before 900.
    case SortRole:
        switch (column) {
        case ColumnUser: return contact->title();
        case ColumnFolders: return root->childCount();
        case ColumnFiles: return root->fileCount();
        case ColumnSize: return root->size();
        default: return QVariant();
        }
    case DescriptionRole: return tr("Shared folders from %1").arg(contact->title());
    case SizeRole: return root->size();
    case FileCountRole: return root->fileCount();
    case NewFileCountRole: return root->newFileCount();
    case SizeTextRole: return root->sizeText();
    case TypedObjectRole: return QVariant::fromValue(contact);
    default: return QVariant();
    }
}

QVariant KUserSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColumnUser: return tr("User");
    case ColumnFolders: return tr("Folders");
    case ColumnFiles: return tr("Files");
    case ColumnSize: return tr("Size");
    default: return QVariant();
    }
}

QMimeData *KUserSetModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    bool any = false;
    for (const QModelIndex &index : indexes) {
        // A row selected whole comes as one index per column; taking column 0 alone writes its
        // contact once.
        if (index.column() != 0)
            continue;
        if (KUserAccepted *contact = contactAt(index.row())) {
            // An entry is two 32-bit numbers, the contact's id and then -1, so a reader must take
            // them in pairs.
            out << qint32(contact->id()) << qint32(-1);
            any = true;
        }
    }
    if (!any)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(KObject::kindMimeType(KObject::USER), bytes);
    return data;
}

Qt::ItemFlags KUserSetModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QList<QAction *> KUserSetModel::actions(const QModelIndexList &selected)
{
    KActionList *list = KActionList::instance();
    // Browsing leads to one place, so with no index or several selected it is not offered.
    QAction *browse = list && selected.size() == 1 ? list->action(ActionBrowseFolders) : nullptr;
    return browse ? QList<QAction *>{browse} : QList<QAction *>{};
}

bool KUserSetModel::execAction(int id, const QModelIndexList &selected, QWidget *)
{
    if (id != ActionBrowseFolders || selected.size() != 1)
        return false;
    auto *contact = selected.first().data(TypedObjectRole).value<KUserAccepted *>();
    KUserShare *root = contact ? contact->share() : nullptr;
    if (!root)
        return false;
    // The model does not navigate by itself: it asks by signal, and true tells the caller that the
    // action was handled.
    emit pathRequested(folderPath(root->filePath()), QVariant());
    return true;
}

QModelIndex KUserSetModel::indexOfObject(QObject *object) const
{
    auto *contact = qobject_cast<KUserAccepted *>(object);
    const int row = mSet && contact ? mSet->indexOf(contact) : -1;
    return row < 0 ? QModelIndex() : index(row, 0);
}

void KUserSetModel::setPath(const QString &path, const QVariant &)
{
    // Stays null, and the table empty, for a path that does not lead to the user set with id -1;
    // the path is recorded all the same.
    KUserAcceptedSet *set = nullptr;
    if (path.startsWith(QLatin1String("folders://"))) {
        KObject *object = KCurrentNetwork::objectFromPath(path);
        KUserList *users = KCurrentNetwork::users();

        if (object && object->kind() == KObject::USERSET && object->id() == -1 && users && users->acceptedList())
            set = users->acceptedList()->connectedSet();
    }
    setUserSet(set);
    setCurrentPath(path);
}

void KUserSetModel::setUserSet(KUserAcceptedSet *set)
{
    beginResetModel();
    // This also cuts the old set's destroyed connection, which would otherwise empty the model
    // after it had moved to another set.
    if (mSet)
        disconnect(mSet, nullptr, this, nullptr);
    mSet = set;
    if (set) {
        connect(set, &KUserAcceptedSet::userAboutToBeAdded, this, &KUserSetModel::beginInsertUser);
        connect(set, &KUserAcceptedSet::userAdded, this, &KUserSetModel::endInsertUser);
        connect(set, &KUserAcceptedSet::userAboutToBeRemoved, this, &KUserSetModel::beginRemoveUser);
        connect(set, &KUserAcceptedSet::userRemoved, this, &KUserSetModel::endRemoveUser);
        connect(set, &KUserAcceptedSet::userModified, this, &KUserSetModel::updateUser);
        connect(set, &KUserAcceptedSet::userShareModified, this, &KUserSetModel::updateUserShare);
        // A set that goes takes its rows with it.
        connect(set, &QObject::destroyed, this, [this] { setUserSet(nullptr); });
    }
    endResetModel();
}

void KUserSetModel::beginInsertUser(KUserAccepted *)
{
    // The new row is announced past the last one, row 3 when 0 to 2 exist, so the set has to
    // append the contact before it emits userAdded.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
}

void KUserSetModel::endInsertUser(KUserAccepted *)
{
    endInsertRows();
}

void KUserSetModel::beginRemoveUser(KUserAccepted *contact)
{
    const int row = mSet ? mSet->indexOf(contact) : -1;
    // Remembered for endRemoveUser(): Qt needs each begin matched by an end, and by then the
    // contact may no longer be found in the set.
    mRemoving = row >= 0;
    if (mRemoving)
        beginRemoveRows(QModelIndex(), row, row);
}

void KUserSetModel::endRemoveUser(KUserAccepted *)
{
    if (mRemoving)
        endRemoveRows();
    mRemoving = false;
}

void KUserSetModel::updateUser(KUserAccepted *contact)
{
    const int row = mSet ? mSet->indexOf(contact) : -1;
    // A contact outside the set is ignored; otherwise the whole row is refreshed, since the signal
    // does not say what changed.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void KUserSetModel::updateUserShare(KUserShare *share)
{
    // The figures in a row come from the share, so its change refreshes the owner's row as a
    // change of the contact does.
    updateUser(share ? qobject_cast<KUserAccepted *>(share->user()) : nullptr);
}
