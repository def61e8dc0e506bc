/*
 * Answers item roles from the live KSharedItem behind an index and turns edits, drops and chosen
 * actions into calls on that item. data() hands out the item pointer under SharedItemRole, and
 * setData(), itemsOf() and dropMimeData() fetch it back through that role. Uploads run from
 * dropMimeData() or uploadFiles() through pushRecords() and filesOfFolder(), which flatten folders
 * into one record per file, to uploadItems(), which checks the contact and starts the transfer.
 * Action ids pass isActionConnected() both when they are offered and when they are run.
 */
#include "shares/kabstractshareditemmodel.h"

#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/kthumbnail.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "platform/kdiriterator.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharetransfers.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"

#include <QtGui/QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

namespace {
// The characters no name of a shared item may hold.
const QRegularExpression &forbiddenCharacters()
{
    // Compiled on first use and shared afterwards. The four backslashes reach the pattern as two
    // and match one, the character that separates the parts of a share path, so "a\b" is refused
    // as a name just as "a:b" is.
    static const QRegularExpression re(QStringLiteral("[\\\\/:*?\"<>|]"));
    return re;
}
} // namespace

KAbstractSharedItemModel::KAbstractSharedItemModel(QObject *parent)
    : KItemModel(parent)
{
    // The static initializer runs the registration for the first model constructed and skips it
    // for later ones.
    static const int registered = qRegisterMetaType<KSharedItem *>("KSharedItemStar");
    Q_UNUSED(registered);
}

KAbstractSharedItemModel::~KAbstractSharedItemModel() = default;

KTrafficItem *KAbstractSharedItemModel::rowTransfer(const KSharedItem *item)
{
    // A null item is allowed and gives the same null result as an item without transfers.
    const QList<KTrafficItem *> transfers = item ? item->trafficItems() : QList<KTrafficItem *>();
    if (transfers.isEmpty())
        return nullptr;
    return KShareTransfers::rowItem(transfers.first());
}

QVariant KAbstractSharedItemModel::data(const QModelIndex &index, int role) const
{
    KSharedItem *item = sharedItem(index);
    if (!item)
        return QVariant();
    // The pointer roles are answered before the casts and the transfer lookup below, which they do
    // not need.
    if (role == SharedItemRole)
        return QVariant::fromValue(item);
    if (role == ItemRole)
        return QVariant::fromValue<KItem *>(item);

    // Each pointer stays null unless the item is of that kind, so the cases below test the pointer
    // instead of asking for the kind again.
    auto *folder = item->isSharedFolder() ? qobject_cast<KSharedFolder *>(item) : nullptr;
    auto *myFolder = folder && item->isMine() ? qobject_cast<KSharedFolderMe *>(folder) : nullptr;
    auto *directory = item->isDirectory() ? qobject_cast<KSharedDirectory *>(item) : nullptr;
    auto *file = item->isFile() ? qobject_cast<KSharedFile *>(item) : nullptr;
    KTrafficItem *transfer = rowTransfer(item);
    // An invalid index has column -1 and so counts as first column: the shown place gets its icon
    // and name like a row does.
    const bool firstColumn = index.column() <= 0;

    switch (role) {
    case Qt::DecorationRole: return firstColumn ? QVariant(item->icon()) : QVariant();
    case Qt::EditRole: return firstColumn ? QVariant(item->name()) : QVariant();
    case TextRole: return item->name();
    case UrlRole: return item->url();
    case PictureRole:
        // While an incomplete item has a transfer, the picture comes from that transfer and not
        // from the item.
        if (item->testFlags(KSharedItem::Incomplete) && transfer)
            return KShareTransfers::thumbnailPixmap(transfer);
        return item->thumbnailPixmap();
    case IsContainerRole: return item->isFolderOrDirectory();
    case TypeTextRole:
    case AccessTextRole:
    case QuotaTextRole: return item->data(role);
    case SizeRole: return item->size();
    case FileCountRole: return int(item->fileCount());
    case HasNewFilesRole: return item->newFileCount() > 0;
    case DisabledRole:
        // The containing folder's access level decides first: at 1 or below the item is disabled
        // even when complete. From level 2 on, or with no containing folder, it depends on the
        // Incomplete flag alone.
        if (item->folder() && item->folder()->accessLevel() <= 1)
            return true;
        return item->testFlags(KSharedItem::Incomplete);
    case SizeTextRole: return item->sizeText();
    case DateTextRole:
        if (file)
            return KTranslator::dateTimeText(file->lastModified());
        if (directory)
            return KTranslator::dateTimeText(directory->lastModified());
        return QVariant();
    case DimensionsRole: {
        // The size of the picture a made thumbnail came from; nothing is made for it here.
        const KThumbnail *thumbnail = file ? item->thumbnailObject() : nullptr;
        // The checks run in this order because later ones dereference the thumbnail. A source
        // picture of 1920 by 1080 gives "1920 x 1080"; a file whose thumbnail is not made yet
        // gives no text.
        if (!thumbnail || !thumbnail->isCreated() || !thumbnail->sourceSize().isValid())
            return QVariant();
        return tr("%1 x %2").arg(thumbnail->sourceSize().width()).arg(thumbnail->sourceSize().height());
    }
    case GroupsTextRole: return myFolder ? QVariant(myFolder->groupsText()) : QVariant();
    case SourceRole: return myFolder ? QVariant(myFolder->source()) : QVariant();
    case TransferIconRole: return transfer && firstColumn ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferStateRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferUserRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferSpeedRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferTimeRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferSizeRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferProgressRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferColorRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case TransferShutdownRole: return transfer ? KShareTransfers::rowData(transfer, role) : QVariant();
    case OverlayRole:
    case SmallOverlayRole: {
        const bool small = role == SmallOverlayRole;
        // Anything but a folder gets a null pixmap rather than an empty variant, so the role
        // yields a pixmap in each branch.
        if (!folder)
            return QPixmap();
        // An unavailable folder shows the invalid mark in place of its access overlay, whatever
        // access it grants.
        if (!folder->isAvailable())
            return pngPixmap(small ? QStringLiteral(":/shareoverlays/invalid16")
                                   : QStringLiteral(":/shareoverlays/invalid"));
        return folder->accessOverlay(small ? 16 : 32);
    }
    case CustomizableRole:
    case RatingEditableRole: return item->hasAction(ActionCustomize) || item->hasAction(ActionModifySharedFolder);
    case ThumbnailEditableRole:
        // For a file the right to customize is not enough: an image file answers false.
        // ActionModifySharedFolder is left out here, as it counts for the other kinds of item.
        if (file)
            return item->hasAction(ActionCustomize) && !file->isImage();
        return item->hasAction(ActionCustomize) || item->hasAction(ActionModifySharedFolder);
    case TagsRole: return item->custom() ? QVariant(item->custom()->tags()) : QVariant();
    case CommentsRole: {
        const KSharedCustom *custom = item->custom();
        if (!custom)
            return QVariant();
        // My own come from my editor; a contact's say whatever its peer sent.
        return item->isMine() ? custom->comments() : simpleRichText(custom->comments());
    }
    case RatingRole: return item->custom() ? QVariant(item->custom()->rating()) : QVariant();
    default: return KItemModel::data(index, role);
    }
}

bool KAbstractSharedItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // index.data() asks the model the index belongs to. An invalid index has no model and gives
    // null, so the place is then taken from sharedItem().
    auto *item = index.data(SharedItemRole).value<KSharedItem *>();
    if (!index.isValid())
        item = sharedItem(index);
    if (role == Qt::EditRole) {
        if (index.column() > 0)
            return false;
        const QString name = value.toString().trimmed();
        if (name.isEmpty())
            return false;
        // An unchanged name counts as success without sending anything. The comparison uses the
        // trimmed text, so "docs " typed over "docs" sends no rename.
        if (!item || name == item->name())
            return true;
        // What the name editor refuses never goes out, whoever calls.
        if (name.contains(forbiddenCharacters()))
            return false;
        auto *myFolder = item->isSharedFolder() && item->isMine() ? qobject_cast<KSharedFolderMe *>(item) : nullptr;
        if (myFolder) {
            // checkName() answers with text when it objects, so a non-empty answer is a refusal.
            // It gets the folder being renamed along with the new name.
            if (!KSharedFolderMe::checkName(name, myFolder).isEmpty())
                return false;
            myFolder->rename(name);
            return true;
        }
        // For the other items the rename is a request. True means that it was issued and tells
        // nothing of its outcome.
        item->sendRenameRequest(name);
        return true;
    }
    // Ratings and pictures are written to my own items alone; a contact's item stays as it is, and
    // the call still returns true.
    if (!item || !item->isMine())
        return true;
    if (role == RatingRole) {
        // The fragment is applied before the save so that the new value is what gets stored. A
        // value of 4 becomes "<rating>4</rating>", and one that is not a number becomes 0.
        item->setCustomXml(QStringLiteral("<rating>%1</rating>").arg(value.toInt()));
        item->custom()->save();
        return true;
    }
    if (role == PictureRole) {
        const QImage image = value.value<QImage>();
        QString name;
        // The picture file has to be made first, because the fragment below carries its name. An
        // item with custom data replaces its thumbnail through it, one without gets a new file
        // from the static helper. A null image makes no file and leaves the name empty.
        if (!image.isNull()) {
            name = item->custom() ? item->custom()->replaceThumbnail(image)
                                  : KSharedCustom::createThumbnailFile(image, item->isFolderOrDirectory());
        }
        // A path is text in the fragment: "&" or "<" in it must not break it.
        item->setCustomXml(KSharedCustom::fragment(QStringLiteral("thumbnail"), name));
        item->custom()->save();
        return true;
    }
    return true;
}

// Five ids depend on a window being offered; an id not listed here passes. A new action that opens
// such a window needs its case here, or it is offered without one.
bool KAbstractSharedItemModel::isActionConnected(qint32 id)
{
    const KSharePrompts &prompts = KMainServices::prompts();
    switch (id) {
    case ActionCustomize: return prompts.offers(EShareWindow::Customize);
    case ActionStartDownload: return prompts.offers(EShareWindow::StartDownloads);
    case ActionModifySharedFolder: return prompts.offers(EShareWindow::EditFolder);
    case ActionShareNewFolder: return prompts.offers(EShareWindow::ShareNewFolder);
    case ActionUploadFiles: return prompts.offers(EShareWindow::UploadFiles);
    default: return true;
    }
}

QList<KSharedItem *> KAbstractSharedItemModel::itemsOf(const QModelIndexList &selected)
{
    QList<KSharedItem *> items;
    // Indexes without an item are skipped, so the result can be shorter than the selection. That
    // is why actions() and execAction() compare both sizes before they treat a selection as a
    // single item.
    for (const QModelIndex &index : selected) {
        if (auto *item = index.data(SharedItemRole).value<KSharedItem *>())
            items.append(item);
    }
    return items;
}

QList<QAction *> KAbstractSharedItemModel::actions(const QModelIndexList &selected)
{
    QList<qint32> ids;
    const QList<KSharedItem *> items = itemsOf(selected);
    // A single item offers its own list, with browsing put first. Several items offer just the
    // four bulk actions, each as soon as one item allows it: of three rows with one downloadable,
    // download is offered, and startDownloads() later filters out the other two.
    if (selected.size() < 2) {
        if (selected.size() == 1 && items.size() == 1) {
            if (items.first()->isBrowsable())
                ids.append(ActionBrowseFolder);
            ids.append(items.first()->actions());
        }
    } else {
        bool download = false, customize = false, remove = false, unshare = false;
        for (const KSharedItem *item : items) {
            download = download || item->hasAction(ActionStartDownload);
            // With several items, the right to modify a shared folder is offered as customizing.
            // customizeItems() accepts the same two rights, so the two places must stay in step.
            customize = customize || item->hasAction(ActionCustomize) || item->hasAction(ActionModifySharedFolder);
            remove = remove || item->hasAction(ActionDelete);
            unshare = unshare || item->hasAction(ActionUnshareFolder);
        }
        if (download)
            ids.append(ActionStartDownload);
        if (customize)
            ids.append(ActionCustomize);
        if (remove)
            ids.append(ActionDelete);
        if (unshare)
            ids.append(ActionUnshareFolder);
    }
    QList<QAction *> result;
    KActionList *list = KActionList::instance();
    for (qint32 id : std::as_const(ids)) {
        // Ids without their window, without a QAction or already in the result are dropped, while
        // the order of the ids is kept. Without an action list the result is empty.
        if (!isActionConnected(id))
            continue;
        if (QAction *action = list ? list->action(id) : nullptr; action && !result.contains(action))
            result.append(action);
    }
    return result;
}

bool KAbstractSharedItemModel::execAction(int id, const QModelIndexList &selected, QWidget *view)
{
    // The test made when offering is repeated here, since a caller can pass an id that actions()
    // did not give out.
    if (!isActionConnected(id))
        return false;
    // These ids and the next two work on whole selections and must come before the single-item
    // check, which passes other multiple selections to the base class.
    if (id == ActionDelete || id == ActionUnshareFolder) {
        deleteOrUnshare(selected, view);
        return true;
    }
    if (id == ActionStartDownload) {
        startDownloads(selected, view);
        return true;
    }
    if (id == ActionCustomize) {
        customizeItems(selected, view);
        return true;
    }
    const QList<KSharedItem *> items = itemsOf(selected);
    if (selected.size() != 1 || items.size() != 1)
        return KItemModel::execAction(id, selected, view);
    KSharedItem *item = items.first();

    if (id == ActionDeleteDownload || id == ActionDeleteUpload) {
        // The question is HTML, so the name is escaped: an item called "<b>x" is shown as written
        // and cannot change the markup. It is asked before the item sees the action, and a refusal
        // returns false with the transfer untouched.
        const QString text = tr("If you delete the transfer, you will not be able to resume it.<br>"
                                "Are you sure that you want to delete <b>%1</b> ?")
                                 .arg(item->displayName().toHtmlEscaped());
        if (!KMainServices::prompts().askShare(tr("${FULLPRODUCTNAME}"), text, view))
            return false;
    }
    // The item gets the first chance to run the action. The switch handles just what the item
    // declines.
    if (item->execAction(id, view))
        return true;
    switch (id) {
    case ActionRename: KMainServices::prompts().editInPlace(view, selected.first()); return true;
    case ActionBrowseFolder: emit pathRequested(folderPath(item->filePath()), QVariant()); return true;
    case ActionSetAsFolderThumbnail: {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        QImageReader reader(item->localPath());
        // The format is read from the bytes, so a picture with a misleading suffix still loads.
        // The wait cursor is put on a stack, so nothing between setting and restoring it may
        // return early.
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read();
        QGuiApplication::restoreOverrideCursor();
        if (!picture.isNull())
            setData(index(-1, -1), picture, PictureRole);
        return true;
    }
    case ActionModifySharedFolder:
        if (auto *folder = qobject_cast<KSharedFolderMe *>(item))
            KMainServices::prompts().editFolder(folder, view);
        return true;
    case ActionGoToLocation: {
        const QString path = item->filePath();
        // The path is cut at its last backslash: "x\docs\a.txt" requests "x\docs" with the
        // argument "selectitem:a.txt", the form that KGroupModel::setPath() also reads.
        const qsizetype cut = path.lastIndexOf(u'\\');
        emit pathRequested(folderPath(path.left(cut)), QString(QStringLiteral("selectitem:") + path.mid(cut + 1)));
        return true;
    }
    default: return KItemModel::execAction(id, selected, view);
    }
}

void KAbstractSharedItemModel::deleteOrUnshare(const QModelIndexList &selected, QWidget *view)
{
    QList<KSharedItem *> deleted, unshared;
    for (KSharedItem *item : itemsOf(selected)) {
        // Deleting takes precedence: an item that allows both is deleted and not unshared as well.
        // An item that allows neither is left out of both lists.
        if (item->hasAction(ActionDelete))
            deleted.append(item);
        else if (item->hasAction(ActionUnshareFolder))
            unshared.append(item);
    }
    const QString title = tr("${FULLPRODUCTNAME}");
    if (!deleted.isEmpty()) {
        const QString text = deleted.size() == 1
            ? tr("If you delete %1, you will <b>not</b> be able to recover it.")
                    .arg(deleted.first()->name().toHtmlEscaped())
                + QLatin1String("<br>") + tr("Are you sure you want to delete it ?")
            : tr("If you delete these %1 elements, you will <b>not</b> be able to recover them.").arg(deleted.size())
                + QLatin1String("<br>") + tr("Are you sure you want to delete selected elements ?");
        // Refusing the deletion ends the whole call, so the folders to unshare are neither asked
        // about nor touched.
        if (!KMainServices::prompts().askShare(title, text, view))
            return;
        // The question counts the deletable items as selected, while the deletion runs over what
        // topLevelItems() leaves of them.
        for (KSharedItem *item : KSharedItem::topLevelItems(deleted))
            item->execAction(ActionDelete, view);
    }
    if (!unshared.isEmpty()) {
        const QString text = unshared.size() == 1
            ? tr("Are you sure you want to unshare %1 ?").arg(unshared.first()->name().toHtmlEscaped())
            : tr("Are you sure you want to unshare these %1 shared folders ?").arg(unshared.size());
        if (!KMainServices::prompts().askShare(title, text, view))
            return;
        for (KSharedItem *item : std::as_const(unshared))
            item->execAction(ActionUnshareFolder, view);
    }
}

void KAbstractSharedItemModel::startDownloads(const QModelIndexList &selected, QWidget *view)
{
    QList<KSharedItem *> items;
    for (KSharedItem *item : itemsOf(selected)) {
        // Rows that cannot be downloaded are dropped silently: of five selected rows with two
        // downloadable, the prompt gets two, and with none it is not opened.
        if (item->hasAction(ActionStartDownload))
            items.append(item);
    }
    if (!items.isEmpty() && isActionConnected(ActionStartDownload))
        KMainServices::prompts().startDownloads(items, view);
}

void KAbstractSharedItemModel::customizeItems(const QModelIndexList &selected, QWidget *view)
{
    QList<KSharedItem *> items;
    for (KSharedItem *item : itemsOf(selected)) {
        if (item->hasAction(ActionCustomize) || item->hasAction(ActionModifySharedFolder))
            items.append(item);
    }
    // Checked again because this method is public and can be called without going through
    // execAction().
    if (!items.isEmpty() && isActionConnected(ActionCustomize))
        KMainServices::prompts().customize(items, view);
}

QString KAbstractSharedItemModel::simpleRichText(const QString &html)
{
    QTextDocument document;
    // Nothing a text names is fetched: no picture, no style sheet, no local file.
    document.setResourceProvider([](const QUrl &) { return QVariant(QByteArray()); });
    // The provider has to be set before this call, because linked style sheets are requested while
    // the HTML is parsed.
    document.setHtml(html);
    QString out;
    // The output is built anew from the parsed characters and formats instead of filtering the
    // source tags. A tag can therefore appear in the result only if the code below writes it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            // This character stands in the text for an embedded object such as a picture. A
            // fragment holding nothing else is skipped.
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            // Escaping comes before the code adds tags of its own, which would otherwise be
            // escaped too. A text "a < b", a soft line break and "c" become "a &lt; b<br>c".
            text = text.toHtmlEscaped();
            text.replace(QChar::LineSeparator, QLatin1String("<br>"));
            const QTextCharFormat format = fragment.charFormat();
            QUrl link;
            if (format.isAnchor()) {
                link = QUrl(format.anchorHref(), QUrl::StrictMode);
                const QString scheme = link.scheme().toLower();
                // A relative address has an empty scheme and fails here like "javascript:" or
                // "file:" does. The link is then reset to an invalid one, which drops the anchor
                // further down but keeps its text.
                if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
                    link = QUrl();
            }
            // The wrapping goes from the inside out, with bold innermost and the link outermost:
            // bold italic "Hi" becomes "<i><b>Hi</b></i>". A weight above normal counts as bold,
            // so semi-bold text comes out bold.
            if (format.fontWeight() > QFont::Normal)
                text = QLatin1String("<b>") + text + QLatin1String("</b>");
            if (format.fontItalic())
                text = QLatin1String("<i>") + text + QLatin1String("</i>");
            // A link's own underline and colour are the link's look, not the writer's.
            if (!format.isAnchor()) {
                if (format.fontUnderline())
                    text = QLatin1String("<u>") + text + QLatin1String("</u>");
                // Text that sets no colour of its own gets no span and keeps the colour of the
                // place where it is shown. name() gives the form "#rrggbb", so transparency is
                // lost.
                if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                    const QColor colour = format.foreground().color();
                    if (colour.isValid())
                        text = QStringLiteral("<span style=\"color:%1\">").arg(colour.name()) + text
                            + QLatin1String("</span>");
                }
            }
            // Encoding leaves ASCII, which makes fromLatin1() exact. Escaping is still needed for
            // the attribute: "?a=1&b=2" is written as "?a=1&amp;b=2".
            if (link.isValid())
                text = QStringLiteral("<a href=\"%1\">").arg(QString::fromLatin1(link.toEncoded()).toHtmlEscaped())
                    + text + QLatin1String("</a>");
            line += text;
        }
        // Paragraphs become lines; empty ones (around tables, pictures) are dropped.
        if (line.isEmpty())
            continue;
        // The break goes between kept lines, so "A", an empty paragraph and "B" give "A<br>B" with
        // no break at either end.
        if (!out.isEmpty())
            out += QLatin1String("<br>");
        out += line;
    }
    return out;
}

QStringList KAbstractSharedItemModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions KAbstractSharedItemModel::supportedDropActions() const
{
    // Dropped files are sent or read as pictures and stay where they are, so a move is not offered
    // to the source of the drag.
    return Qt::CopyAction;
}

QStringList KAbstractSharedItemModel::localPaths(const QMimeData *data)
{
    // Only files of this computer: a remote URL names nothing to push.
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool KAbstractSharedItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                            const QModelIndex &parent)
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    // The return value tells whether the drop was taken, not whether something was sent. It is
    // also true when no file is found or the user declines.
    if (action == Qt::IgnoreAction)
        return true;
    if (!data)
        return false;
    // A row of the search results may stand anywhere: the place is the row's own path.
    KSharedItem *target = nullptr;
    QString destination;
    if (parent.isValid()) {
        target = parent.data(SharedItemRole).value<KSharedItem *>();
        if (target)
            destination = target->filePath();
    } else {
        destination = networkPath(currentPath());
        target = KSharedItem::findByPath(destination);
    }
    if (!target)
        return false;

    if (target->isMine()) {
        const QList<QUrl> urls = data->urls();
        // With URLs there must be exactly one; without URLs the data must hold an image. Two
        // picture files dropped together are therefore refused.
        if (!urls.isEmpty() ? urls.size() != 1 : !data->hasImage())
            return false;
        // My own items take a picture only on a row; a drop on the empty area around the rows is
        // refused.
        if (!parent.isValid())
            return false;
        QImage picture;
        if (!urls.isEmpty()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            // A URL that is not local gives an empty path, so the read yields a null picture and
            // nothing is written.
            QImageReader reader(urls.first().toLocalFile());
            reader.setDecideFormatFromContent(true);
            picture = reader.read();
            QGuiApplication::restoreOverrideCursor();
        } else {
            picture = qvariant_cast<QImage>(data->imageData());
        }
        if (!picture.isNull())
            setData(parent, picture, PictureRole);
        return true;
    }

    if (!data->hasUrls())
        return false;
    // Folders are expanded before the question, so the limit counts files and not dropped entries.
    // One folder with 1500 files asks; exactly 1000 files go without asking.
    const QList<TRequestPasswordFile> records = pushRecords(localPaths(data), destination);
    if (records.isEmpty())
        return true;
    if (records.size() > kManyPushes) {
        const QString text = tr("This drop sends <b>%1</b> files to <b>%2</b>.<br>Do you want to send them ?")
                                 .arg(records.size())
                                 .arg(target->displayName().toHtmlEscaped());
        if (!KMainServices::prompts().askShare(tr("${FULLPRODUCTNAME}"), text, nullptr))
            return true;
    }
    auto *folder = qobject_cast<KSharedFolder *>(target);
    // The prompt takes over the records and the upload is not started here. A drop on the empty
    // area skips the prompt and passes no password, so uploadItems() uses the one stored for the
    // folder.
    if (parent.isValid() && folder && folder->hasPassword()) {
        KMainServices::prompts().requestPushPassword(records, destination);
        return true;
    }
    uploadItems(records, destination, QString());
    return true;
}

QList<TRequestPasswordFile> KAbstractSharedItemModel::filesOfFolder(const QString &folder, const QString &destination)
{
    QList<TRequestPasswordFile> records;
    // The lister shows neither links nor sockets, pipes and devices: nothing is followed.
    KDirIterator entries(folder);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = entries.fileName();
        if (name.isEmpty() || name.startsWith(u'.'))
            continue;
        // A record pairs a local file with the folder it goes into, not with its new path. For
        // "docs" sent to "X\docs", the file "docs/sub/b.txt" gets "X\docs\sub". An empty subfolder
        // produces no record.
        if (entries.isDir())
            records.append(filesOfFolder(path, destination + u'\\' + name));
        else
            records.append({path, destination});
    }
    return records;
}

QList<TRequestPasswordFile> KAbstractSharedItemModel::pushRecords(const QStringList &paths, const QString &destination)
{
    QList<TRequestPasswordFile> records;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Links must be sorted out first, because isDir() and isFile() report on the target of a
        // link. A file with a leading dot given here directly is kept; that filter applies inside
        // folders.
        if (info.isSymLink())
            continue;
        if (info.isDir())
            records.append(filesOfFolder(QDir::cleanPath(path), destination + u'\\' + info.fileName()));
        else if (info.isFile())
            records.append({path, destination});
    }
    return records;
}

void KAbstractSharedItemModel::uploadFiles(const QStringList &paths, const QString &destination,
                                           const QString &password)
{
    uploadItems(pushRecords(paths, destination), destination, password);
}

void KAbstractSharedItemModel::uploadItems(const QList<TRequestPasswordFile> &records, const QString &destination,
                                           const QString &password)
{
    // The path is looked up at this point because time may have passed in a question or password
    // prompt since the records were made. A non-null contact implies a non-null item, which the
    // last line relies on.
    KSharedItem *item = KSharedItem::findByPath(destination);
    auto *contact = item ? qobject_cast<KUserAccepted *>(item->owner()) : nullptr;
    if (!contact || !contact->isAccepted() || records.isEmpty())
        return;
    KCurrentNetwork::uploadFiles(records, password.isEmpty() ? item->folderPassword() : password);
}
