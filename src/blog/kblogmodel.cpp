/*
 * Shows the contacts of one set as flat rows, reading the set and the contacts' blogs afresh at
 * each call instead of keeping copies. The set's signals come in pairs around a change, and each
 * pair becomes the begin and end calls Qt asks for; a contact's blog is followed once he is in and
 * let go once he is out. The set is held through a QPointer, so a set that is gone reads as empty.
 */
#include "blog/kblogmodel.h"

#include "blog/kuserblog.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedset.h"

#include <utility>

KBlogModel::KBlogModel(KUserAcceptedSet *set, QObject *parent)
    : KItemModel(parent)
    , mSet(set)
{
    if (!set)
        return;
    connect(set, &KUserAcceptedSet::userAboutToBeAdded, this, &KBlogModel::beginUserConnected);
    connect(set, &KUserAcceptedSet::userAdded, this, &KBlogModel::endUserConnected);
    connect(set, &KUserAcceptedSet::userAboutToBeRemoved, this, &KBlogModel::beginUserDisconnected);
    connect(set, &KUserAcceptedSet::userRemoved, this, &KBlogModel::endUserDisconnected);
    // A group's set goes with its group: the list empties instead of showing rows it no
    // longer has.
    connect(set, &QObject::destroyed, this, [this] {
        // The QPointer is already null when destroyed is emitted, so rowCount answers 0 within
        // this reset.
        beginResetModel();
        endResetModel();
    });
    // The rows already there repaint on their blog's news too, not only later ones.
    for (KUserAccepted *contact : set->users())
        follow(contact);
}

KBlogModel::~KBlogModel() = default;

void KBlogModel::follow(KUserAccepted *contact)
{
    // The unique connection keeps a contact who is followed twice from running the slot twice for
    // one signal.
    if (KUserBlog *blog = contact ? contact->blog() : nullptr)
        connect(blog, &KUserBlog::updateGroupDisplay, this, &KBlogModel::blogSummaryChanged, Qt::UniqueConnection);
}

void KBlogModel::unfollow(KUserAccepted *contact)
{
    if (KUserBlog *blog = contact ? contact->blog() : nullptr)
        disconnect(blog, &KUserBlog::updateGroupDisplay, this, &KBlogModel::blogSummaryChanged);
}

void KBlogModel::blogSummaryChanged()
{
    // The rows stay where they are; the proxy sorts them again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

KUserAccepted *KBlogModel::userOf(const QModelIndex &index) const
{
    // The pointer is read only from this model's own top-level indexes; an index of a proxy must
    // be mapped to the source first.
    if (!index.isValid() || index.parent().isValid() || index.model() != this)
        return nullptr;
    return static_cast<KUserAccepted *>(index.internalPointer());
}

QModelIndex KBlogModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || !mSet || row < 0 || row >= mSet->count())
        return QModelIndex();
    return checkedIndex(row, column, parent, mSet->at(row));
}

QModelIndex KBlogModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int KBlogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !mSet ? 0 : mSet->count();
}

int KBlogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KBlogModel::data(const QModelIndex &index, int role) const
{
    KUserAccepted *contact = userOf(index);
    if (!contact)
        return QVariant();
    const KUserBlog *blog = contact->blog();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == UserRole)
        return QVariant::fromValue(contact);
    const bool text = role == Qt::DisplayRole || role == DescriptionRole;
    if (!text && role != SortRole)
        return QVariant();
    switch (index.column()) {
    case LastPostColumn: {
        const QString title = blog ? blog->lastPostTitle() : KUserBlog::noPostsText();
        // Sorting gets lower-case text, so that titles compare by letter and not by case.
        return role == SortRole ? title.toLower() : title;
    }
    case UserColumn: return role == SortRole ? contact->title().toLower() : contact->title();
    case LastModificationColumn: return blog ? blog->lastModification() : QDateTime();
    default: return QVariant();
    }
}

QVariant KBlogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case LastPostColumn: return tr("Last post");
    case UserColumn: return tr("User");
    case LastModificationColumn: return tr("Last Modification");
    default: return QVariant();
    }
}

void KBlogModel::beginUserConnected(KUserAccepted *)
{
    // The new row is announced at the end, so the set has to append: with 3 contacts shown, the
    // next comes at row 3.
    const int row = mSet ? mSet->count() : 0;
    beginInsertRows(QModelIndex(), row, row);
}

void KBlogModel::endUserConnected(KUserAccepted *contact)
{
    endInsertRows();
    follow(contact);
}

void KBlogModel::beginUserDisconnected(KUserAccepted *contact)
{
    // The row has to be looked up now, while the set still holds the contact. A contact it does
    // not hold begins no removal, and mRemoving tells the closing slot so.
    const int row = mSet ? mSet->indexOf(contact) : -1;
    mRemoving = row >= 0;
    if (mRemoving)
        beginRemoveRows(QModelIndex(), row, row);
}

void KBlogModel::endUserDisconnected(KUserAccepted *contact)
{
    // endRemoveRows must not run without its begin. The flag is cleared in the same step, ready
    // for the next removal.
    if (std::exchange(mRemoving, false))
        endRemoveRows();
    unfollow(contact);
}
