#pragma once
#include "core/kitemmodel.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

#include <array>

class KNetworkTraffic;
class KTrafficDownloadFile;
class KTrafficDownloadSource;
class KTrafficItem;

// Every transfer of the manager in one tree: four category rows that are always there,
// folder downloads with their files, file downloads with their sources from two on, eight
// columns of which size, progress, speed and remaining time are cached between the
// manager's reports; the actions of a selection and how they run.
class KTrafficItemModel : public KItemModel
{
    Q_OBJECT
public:
    enum ECategory {
        NoCategory = -1,
        DownloadsCategory = 0,
        UploadsCategory = 1,
        HttpUploadsCategory = 2,
        LocalUploadsCategory = 3,
        CategoryCount = 4
    };
    enum EColumn {
        NameColumn = 0,
        StateColumn,
        UserColumn,
        SizeColumn,
        ProgressColumn,
        SpeedColumn,
        RemainingTimeColumn,
        ShutdownColumn,
        ColumnCount
    };

    // The name column's folderText.
    static constexpr int FolderTextRole = 400;

    KTrafficItemModel(KNetworkTraffic *manager, QObject *parent);
    ~KTrafficItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QList<QAction *> actions(const QModelIndexList &selected) override;
    QModelIndex indexOfObject(QObject *object) const override;
    bool execAction(int action, const QModelIndexList &indexes, QWidget *parent) override;

    static ECategory categoryOf(const KTrafficItem *item);
    static QString categoryTitle(int category);
    // 1 completed or running, 2 queued, 3 anything else; a folder or file download takes
    // the best key of its files or sources.
    int filterKey(const KTrafficItem *item) const;
    // The folder a row's file lies in, shown beside its name: for a file of a folder
    // download the subfolders below the folder, for an upload of mine its folder in my
    // shares ("/" between); empty for anything else or a file at the top.
    static QString folderText(const KTrafficItem *item);
    // The per-transfer action a bulk action runs on this transfer; -1 for none.
    static qint32 bulkItemAction(qint32 bulkAction, const KTrafficItem *item);

public slots:
    void updateTrafficItem(KTrafficItem *item);
    void updateFilter(KTrafficItem *item, qint32 oldState);
    void beginInsertTrafficItem(KTrafficItem *item);
    void endInsertTrafficItem(KTrafficItem *item);
    void beginRemoveTrafficItem(KTrafficItem *item);
    void endRemoveTrafficItem(KTrafficItem *item);
    void beginInsertTrafficDownloadSource(KTrafficDownloadSource *source);
    void endInsertTrafficDownloadSource(KTrafficDownloadSource *source);
    void beginRemoveTrafficDownloadSource(KTrafficDownloadSource *source);
    void endRemoveTrafficDownloadSource(KTrafficDownloadSource *source);
    void beginInsertTrafficDownload(KTrafficDownloadFile *file);
    void endInsertTrafficDownload(KTrafficDownloadFile *file);
    void beginRemoveTrafficDownload(KTrafficDownloadFile *file);
    void endRemoveTrafficDownload(KTrafficDownloadFile *file);
    void setPassword(const QString &path, const QString &password);

private:
    static KTrafficItem *itemAt(const QModelIndex &index);
    // The folder download a file belongs to, null for a file of its own.
    static KTrafficItem *folderOf(const KTrafficItem *file);
    static QList<KTrafficItem *> filesOf(const KTrafficItem *folder);
    static bool isCategory(const QModelIndex &index);
    QList<KTrafficItem *> childrenOf(const KTrafficItem *item) const;
    QVariant itemData(KTrafficItem *item, int column, int role) const;
    QVariant sortKey(KTrafficItem *item, int column) const;
    void addItem(KTrafficItem *item);
    void removeItem(KTrafficItem *item);
    void fillCache(KTrafficItem *item);
    void refreshFilter(KTrafficItem *item);
    void setFilterKey(KTrafficItem *item, int key);
    // A folder download's key from its files' keys as counted, without a walk over them.
    int folderFilterKey(const KTrafficItem *folder) const;
    void execBulkAction(qint32 action, const QModelIndexList &indexes, QWidget *parent);
    void goToLocation(KTrafficItem *item);

    // The row of a transfer in its category, from a table made again after a removal.
    int rowInCategory(int category, const KTrafficItem *item) const;

    KNetworkTraffic *mManager;
    std::array<QList<KTrafficItem *>, CategoryCount> mCategories;
    mutable std::array<QHash<const KTrafficItem *, int>, CategoryCount> mRows;
    mutable std::array<bool, CategoryCount> mRowsStale{};
    QHash<const KTrafficItem *, QVector<QVariant>> mColumnCache;
    QHash<const KTrafficItem *, int> mFilterKeys;
    // How many files of each folder download have each key.
    QHash<const KTrafficItem *, std::array<int, 4>> mFolderKeyCounts;
};
