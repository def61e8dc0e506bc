#pragma once
#include "core/kitemmodel.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>

class KNetworkTraffic;
class KTrafficDownloadFile;
class KTrafficDownloadSource;
class KTrafficItem;

// How the transfer model asks the user; the windows install them (the model has no window
// of its own). Without them nothing is asked, which reads as No, no password prompt opens,
// and bulk actions run at once.
struct TTrafficPrompts
{
    // Modal Yes/No with No the default; the title is plain text, the text rich text with
    // every name from outside escaped. True for Yes.
    std::function<bool(const QString &title, const QString &text, QWidget *parent)> confirm;
    // The password prompt of a protected folder, shown. It emits
    // passwordAccepted(QString,QString,qint32) and has the slot reject().
    std::function<QObject *(const QString &path, qint32 code, QWidget *parent)> requestPassword;
    // Runs a bulk action (25, 26, 27) on transfers already reduced and ordered.
    std::function<void(qint32 action, const QList<KTrafficItem *> &items, QWidget *parent)> bulk;
};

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
    // The per-transfer action a bulk action runs on this transfer; -1 for none.
    static qint32 bulkItemAction(qint32 bulkAction, const KTrafficItem *item);

    static void setPrompts(const TTrafficPrompts &prompts);
    static const TTrafficPrompts &prompts();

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
    void execBulkAction(qint32 action, const QModelIndexList &indexes, QWidget *parent);
    void goToLocation(KTrafficItem *item);

    KNetworkTraffic *mManager;
    std::array<QList<KTrafficItem *>, CategoryCount> mCategories;
    QHash<const KTrafficItem *, QVector<QVariant>> mColumnCache;
    QHash<const KTrafficItem *, int> mFilterKeys;
};
