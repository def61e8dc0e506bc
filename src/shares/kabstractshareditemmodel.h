#pragma once
#include "core/kitemmodel.h"
#include "shares/trequestpasswordfile.h"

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

    // Drops: desktop files and folders ("text/uri-list"), copied. On one of my items a
    // picture becomes its thumbnail; on a contact's writable place files are pushed, after
    // the password prompt on a protected folder's row.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // Past this many pushes a drop asks before sending them.
    static constexpr int kManyPushes = 1000;
    // The local files of dropped URLs; others are ignored.
    static QStringList localPaths(const QMimeData *data);
    // One record per file of a folder and, depth first, of its subfolders, each into the
    // matching folder below destination. Hidden entries are left out, links never followed.
    static QList<TRequestPasswordFile> filesOfFolder(const QString &folder, const QString &destination);
    // Folders through filesOfFolder into destination plus the folder's name, files as
    // they are, anything else (missing, a link) left out.
    static QList<TRequestPasswordFile> pushRecords(const QStringList &paths, const QString &destination);
    // Pushes local files and folders into a contact's folder (the share path destination).
    static void uploadFiles(const QStringList &paths, const QString &destination, const QString &password);
    // Hands push records to the transfer manager when destination is still a contact's;
    // without a password typed, the one stored for the folder goes with them.
    static void uploadItems(const QList<TRequestPasswordFile> &records, const QString &destination,
                            const QString &password);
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
