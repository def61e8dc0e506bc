#pragma once
#include "shares/kabstractshareditemmodel.h"

#include <QPointer>

class KNetworkSearch;
class KSearch;
class KUserAccepted;

// The hits of one search as flat rows of shared items, following the search as hits come
// and go, with the search's progress as the status line of the root. Everything that does
// not depend on the search (item roles, renames, drops, the selection's actions) is the base's.
class KSearchItemModel : public KAbstractSharedItemModel
{
    Q_OBJECT
public:
    enum EColumn {
        NameColumn = 0,
        SizeColumn,
        TypeColumn,
        DateColumn,
        RatingColumn,
        LocationColumn,
        ColumnCount
    };

    explicit KSearchItemModel(QObject *parent = nullptr);
    ~KSearchItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QList<QAction *> actions(const QModelIndexList &selected) override;
    KSharedItem *sharedItem(const QModelIndex &index) const override;

    KSearch *search() const { return mSearch; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void updateSearch();
    void updateItem(KSharedItem *item);
    void beginInsertItem(KSharedItem *item);
    void endInsertItem(KSharedItem *item);
    void beginRemoveItem(KSharedItem *item);
    void endRemoveItem(KSharedItem *item);

private:
    QVariant statusLine() const;
    QVariant columnText(const KSharedItem *item, int column) const;
    QVariant sortValue(const KSharedItem *item, int column) const;

    // Searches go with the network that made them: neither may be used after that.
    QPointer<KNetworkSearch> mSearchService;
    QPointer<KSearch> mSearch;
    bool mRemoving = false;
};
