#pragma once
#include "core/kitem.h"
#include "core/kitemmodel.h"

#include <QPixmap>

#include <memory>
#include <vector>

// A row's item: a name, the action ids it offers and the ids it was asked to run.
class KFixtureItem : public KItem
{
public:
    KFixtureItem(qint32 id, const QString &name, QObject *parent = nullptr);

    QIcon icon() const override { return QIcon(); }
    QString filePath() const override { return name(); }
    QList<qint32> actions() const override { return mActions; }
    bool execAction(int id, QWidget *view) override;
    void emit_modified() override { }

    QList<qint32> mActions;
    QList<qint32> mExecuted;
};

// A small tree of named rows in two columns ("Name", "Size") with flags of the test's
// choosing, for the models' and views' tests. It records what a drag carried and answers
// drops as told. Rows are made only inside the counts (KItemModel::checkedIndex).
class ItemModelFixture : public KItemModel
{
    Q_OBJECT
public:
    struct TNode
    {
        QString name;
        Qt::ItemFlags flags;
        std::unique_ptr<KFixtureItem> item;
        TNode *parent = nullptr;
        std::vector<std::unique_ptr<TNode>> children;
        QPixmap thumbnail;
    };

    explicit ItemModelFixture(QObject *parent = nullptr);
    ~ItemModelFixture() override;

    // Appends a row under the parent node (null: the top level); the model tells its views.
    // Rows are selectable, enabled, editable and drag-enabled unless flags say otherwise.
    TNode *addRow(const QString &name, TNode *parent = nullptr,
                  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                      | Qt::ItemIsDragEnabled);
    // Removes the last top-level row.
    void removeLastRow();
    QModelIndex indexOf(const TNode *node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    QModelIndex indexOfObject(QObject *object) const override;

    // Whether the model takes dropped data.
    bool mAcceptDrops = true;
    // The names of the rows of the last drag's data (mimeData), in order; empty before.
    mutable QStringList mDragged;
    mutable int mMimeDataCalls = 0;

private:
    TNode *nodeOf(const QModelIndex &index) const;
    TNode *findNode(const TNode *from, const QObject *item) const;

    TNode mRoot;
    qint32 mNextId = 1;
};
