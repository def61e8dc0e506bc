#pragma once
#include "core/kitemmodel.h"

class KSharedItem;
class KTrafficItem;

// Base of the models that show shared items (a place of a share tree, search results):
// the derived model says which item stands at each row, this one turns it into the item
// data roles that the browser, the shared-item delegate and the details pane read, writes
// renames, ratings and pictures back into the tree, and offers and runs the actions of the
// selected rows. It keeps no state: every answer is read from the tree when asked.
class KAbstractSharedItemModel : public KItemModel
{
    Q_OBJECT
public:
    explicit KAbstractSharedItemModel(QObject *parent = nullptr);
    ~KAbstractSharedItemModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QList<QAction *> actions(const QModelIndexList &selected) override;
    bool execAction(int id, const QModelIndexList &selected, QWidget *view) override;

    // The item of a row; for an invalid index, the place whose content the model shows.
    virtual KSharedItem *sharedItem(const QModelIndex &index) const = 0;

    // Delete what may be deleted and unshare my folders, each after one question.
    void deleteOrUnshare(const QModelIndexList &selected, QWidget *view);
    void startDownloads(const QModelIndexList &selected, QWidget *view);
    void customizeItems(const QModelIndexList &selected, QWidget *view);

    // The transfer whose state a row shows: the item's first one, or the file download
    // of which it is the first source.
    static KTrafficItem *rowTransfer(const KSharedItem *item);
    // Whether an action can be offered: one whose window is not installed cannot.
    static bool isActionConnected(qint32 id);
    // A contact's comment as the comment editor writes them: bold, italic, underline,
    // colour and http(s) links on escaped text, line breaks kept; nothing else survives.
    static QString simpleRichText(const QString &html);

protected:
    // The items of the selected rows, in selection order.
    static QList<KSharedItem *> itemsOf(const QModelIndexList &selected);
};
