#pragma once
#include "shares/kabstractshareditemmodel.h"

#include <QMap>

// The folders page's model: the content of one place of a user's share tree (my shared
// folders, a contact's, or one folder or directory) as flat rows, one per child item,
// driven by "folders://" paths. Rows follow the tree's signals; a contact's place is asked
// for its listing, and a protected one asks the view for its password.
class KSharedItemModel : public KAbstractSharedItemModel
{
    Q_OBJECT
public:
    enum EColumn {
        NameColumn = 0,
        SizeColumn,
        TypeColumn,
        DateColumn,
        RatingColumn,
        AccessColumn,
        QuotaColumn,
        GroupsColumn,
        SourceColumn,
        ColumnCount
    };

    // The request value of a listing asked again with a password the user typed: the owner
    // sends it back with a refusal, so the next prompt says that the password was wrong.
    static constexpr qint32 TypedPasswordValue = 1;

    explicit KSharedItemModel(QObject *parent = nullptr);
    ~KSharedItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A folder dropped on my list of shared folders opens the editor for a new share.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    QList<QAction *> rootActions() override;
    bool execAction(int id, const QModelIndexList &selected, QWidget *view) override;
    KSharedItem *sharedItem(const QModelIndex &index) const override;

    KSharedItem *root() const { return mRoot; }
    Qt::ItemFlags rootFlags() const { return mRootFlags; }
    // The flags of the shown place; true when they changed.
    bool updateRootFlags();
    // The owner refused the shown place's listing for its password, and none came since.
    bool isProtected() const { return mProtected; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void cdRoot();
    void setPassword(const QString &path, const QString &password, qint32 value);
    void insertAllSharedItems();
    void testNameToSelect();
    void rootChildNeedRequest(KSharedItem *item);
    void updateFather();
    void insertSharedItem(KSharedItem *item);
    void updateSharedItem(KSharedItem *item);
    void removeSharedItem(KSharedItem *item);
    void emit_passwordRequested(qint32 value);

private slots:
    void rootDestroyed();
    // A listing came after a refusal: the password was right.
    void unprotect();

private:
    enum EPlace {
        NoPlace,
        MyRoot,
        ContactRoot,
        Folder
    };
    EPlace place() const;
    void disconnectRoot();
    QVariant statusLine() const;
    QVariant columnText(const KSharedItem *item, int column) const;
    QVariant sortValue(const KSharedItem *item, int column) const;
    // Runs insertAllSharedItems through the event loop unless another place is shown by then.
    void insertAllLater();

    KSharedItem *mRoot = nullptr;
    Qt::ItemFlags mRootFlags;
    QMap<KSharedItem *, int> mRowOfItem;
    QMap<int, KSharedItem *> mItemOfRow;
    QString mNameToSelect;
    // Counts the places shown, so that a queued filling meant for an earlier one does nothing.
    quint32 mGeneration = 0;
    bool mProtected = false;
};
