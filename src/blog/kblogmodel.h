#pragma once
#include "core/kitemmodel.h"

#include <QPointer>

class KUserAccepted;
class KUserAcceptedSet;

// The rows of the blog list: one per contact of a set of connected contacts, in the set's
// order, with his last post's title, his name and his blog's last change. It follows the
// set as contacts connect and go, and repaints when a shown blog's summary changes.
class KBlogModel : public KItemModel
{
    Q_OBJECT
public:
    enum EColumn {
        LastPostColumn = 0,
        UserColumn = 1,
        LastModificationColumn = 2,
        ColumnCount = 3
    };
    // The row's contact, as a "KUserAcceptedStar".
    static constexpr int UserRole = 146;

    explicit KBlogModel(KUserAcceptedSet *set, QObject *parent = nullptr);
    ~KBlogModel() override;

    KUserAcceptedSet *set() const { return mSet; }
    KUserAccepted *userOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void beginUserConnected(KUserAccepted *contact);
    void endUserConnected(KUserAccepted *contact);
    void beginUserDisconnected(KUserAccepted *contact);
    void endUserDisconnected(KUserAccepted *contact);
    // A shown blog's summary changed: repainted and sorted again.
    void blogSummaryChanged();

private:
    void follow(KUserAccepted *contact);
    void unfollow(KUserAccepted *contact);

    QPointer<KUserAcceptedSet> mSet;
    // A removal begun for a contact the set held.
    bool mRemoving = false;
};
