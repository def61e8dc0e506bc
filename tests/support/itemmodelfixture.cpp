/*
 * Serves a tree of nodes, held under a root that is never shown, through the item-model interface.
 * Each valid index carries a pointer to its node, and nodeOf() and indexOf() translate between the
 * two for the reads, edits and drags. A node owns its item and its children, so removing a row
 * destroys all that hangs below it. Changes to the rows are wrapped in the begin and end calls
 * that keep attached views in step.
 */
#include "itemmodelfixture.h"

#include <QMimeData>

namespace {
const QString mimeType = QStringLiteral("application/x-tessaloom-fixture");
}

KFixtureItem::KFixtureItem(qint32 id, const QString &name, QObject *parent)
    : KItem(id, parent)
{
    setObjectName(name);
}

// Succeeds for any id, whether or not mActions offers it; a test reads mExecuted to see what was
// asked and in which order.
bool KFixtureItem::execAction(int id, QWidget *)
{
    mExecuted.append(id);
    return true;
}

ItemModelFixture::ItemModelFixture(QObject *parent)
    : KItemModel(parent)
{ }

ItemModelFixture::~ItemModelFixture() = default;

ItemModelFixture::TNode *ItemModelFixture::addRow(const QString &name, TNode *parent, Qt::ItemFlags flags)
{
    TNode *under = parent ? parent : &mRoot;
    const int row = int(under->children.size());
    // Must come before the tree changes, while the row count is still the old one: with three
    // children present, the new row is announced as row 3.
    beginInsertRows(under == &mRoot ? QModelIndex() : indexOf(under), row, row);
    auto node = std::make_unique<TNode>();
    node->name = name;
    node->flags = flags;
    node->parent = under;
    node->item = std::make_unique<KFixtureItem>(mNextId++, name);
    // The vector holds owning pointers, so its growth moves those but not the nodes; the returned
    // pointer and the ones inside indexes hold until the row is removed.
    TNode *made = node.get();
    under->children.push_back(std::move(node));
    endInsertRows();
    return made;
}

void ItemModelFixture::removeLastRow()
{
    if (mRoot.children.empty())
        return;
    const int row = int(mRoot.children.size()) - 1;
    beginRemoveRows(QModelIndex(), row, row);
    // Destroys the node with its item and subtree, so pointers that addRow() returned for them
    // must not be used afterwards.
    mRoot.children.pop_back();
    endRemoveRows();
}

// An invalid index stands for the root, which lets index() and rowCount() treat the top level like
// any other parent.
ItemModelFixture::TNode *ItemModelFixture::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TNode *>(index.internalPointer()) : const_cast<TNode *>(&mRoot);
}

QModelIndex ItemModelFixture::indexOf(const TNode *node, int column) const
{
    if (!node || node == &mRoot || !node->parent)
        return QModelIndex();
    const auto &siblings = node->parent->children;
    // Nodes don't store their row, so it is searched for among the siblings and stays right after
    // rows are added or removed.
    for (size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node)
            return createIndex(int(row), column, const_cast<TNode *>(node));
    }
    return QModelIndex();
}

QModelIndex ItemModelFixture::index(int row, int column, const QModelIndex &parent) const
{
    // Checked before the children are read: a row past the end never reaches the vector.
    const QModelIndex made = checkedIndex(row, column, parent, nullptr);
    if (!made.isValid())
        return made;
    return createIndex(row, column, nodeOf(parent)->children[size_t(row)].get());
}

QModelIndex ItemModelFixture::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    // For a top-level row the parent is the root, which indexOf() turns into an invalid index;
    // otherwise the result is in column 0, where children hang.
    return indexOf(nodeOf(child)->parent);
}

int ItemModelFixture::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children; the second column carries the same node pointer and would
    // otherwise show the subtree twice.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int ItemModelFixture::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant ItemModelFixture::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TNode *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    // The second column is the length of the name: "abc" shows 3.
    case Qt::EditRole: return index.column() == 0 ? node->name : QString::number(node->name.size());
    case ItemRole: return QVariant::fromValue<KItem *>(node->item.get());
    case ThumbnailRole: return node->thumbnail.isNull() ? QVariant() : QVariant(node->thumbnail);
    default: break;
    }
    return KItemModel::data(index, role);
}

bool ItemModelFixture::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    nodeOf(index)->name = value.toString();
    emit dataChanged(index, index);
    return true;
}

QVariant ItemModelFixture::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Size");
}

Qt::ItemFlags ItemModelFixture::flags(const QModelIndex &index) const
{
    // The empty area of a view has an invalid index, so this is what allows drops at the top
    // level.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return nodeOf(index)->flags;
}

QStringList ItemModelFixture::mimeTypes() const
{
    return {mimeType};
}

QMimeData *ItemModelFixture::mimeData(const QModelIndexList &indexes) const
{
    ++mMimeDataCalls;
    mDragged.clear();
    for (const QModelIndex &index : indexes) {
        // A selected row can arrive as one index per column; taking column 0 alone lists its name
        // once.
        if (index.column() == 0)
            mDragged.append(nodeOf(index)->name);
    }
    if (mDragged.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    // Names travel joined by newlines, so rows a and b give "a\nb".
    data->setData(mimeType, mDragged.join(u'\n').toUtf8());
    return data;
}

bool ItemModelFixture::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    // Looks at the format only; mAcceptDrops has its say later, in dropMimeData(), so a test can
    // have a drop offered and then refused.
    return data && data->hasFormat(mimeType);
}

bool ItemModelFixture::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &)
{
    if (!data || !data->hasFormat(mimeType))
        return false;
    // Asked with the ignore action the model only says whether it would take the data;
    // the fixture moves nothing either way.
    Q_UNUSED(action);
    return mAcceptDrops;
}

// Searches depth first, each child before its own subtree; null when no node holds the item, which
// indexOf() then turns into an invalid index.
ItemModelFixture::TNode *ItemModelFixture::findNode(const TNode *from, const QObject *item) const
{
    for (const auto &child : from->children) {
        if (child->item.get() == item)
            return child.get();
        if (TNode *found = findNode(child.get(), item))
            return found;
    }
    return nullptr;
}

QModelIndex ItemModelFixture::indexOfObject(QObject *object) const
{
    return indexOf(findNode(&mRoot, object));
}
