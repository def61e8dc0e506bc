/*
 * Lets the user share a new folder or edit a shared one, in a tabbed dialog whose result is a
 * "sharedfolder" XML definition. The subfolder tree is read by a pool task into detached items,
 * which join the widget in readFoldersFinished(); OK stays disabled until mReadingDone is set.
 * From then on the tick marks are the list of exclusions, and the top item carries the running
 * totals. On OK an existing folder takes the definition at once, while a new one is held in
 * mCreated until its own reading ends, and only then joins the user's share. Cancelling or
 * destroying the dialog before that deletes it.
 */
#include "shares/ui/wsharedfolderedit.h"

#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "platform/kdiriterator.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedcustomize.h"
#include "users/kgroup.h"
#include "users/kuserme.h"
#include "users/ui/wgrouplist.h"
#include "widgets/kvalidator.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"

#include <QAtomicInt>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <memory>

// One reading of the subfolder tree: what the pool task needs, held by the task and by the
// dialog. Whichever lets go last frees it, so the dialog can close while the task still
// runs; the task then stops at its next entry and what it read is dropped.
struct TFolderReading
{
    // Set from the dialog's thread and passed to walkDirectory() in the task's, hence atomic.
    QAtomicInt cancel;
    // The detached top the task fills; its children join the tree in the window's thread.
    std::unique_ptr<QTreeWidgetItem> root = std::make_unique<QTreeWidgetItem>();
    // Files lying directly in the source. They make up the total shown when recursive sharing is
    // off.
    qint32 rootFiles = 0;
    qint64 rootSize = 0;
};

namespace {

// 64 bits wide because the largest quota, 100 GB, is 107374182400 bytes and would overflow an int.
constexpr qint64 kGigabyte = qint64(1) << 30;
// Entry i is the level of radio button i, so the order has to match accessTexts in the
// constructor. The starting choice, mAccess[1], is therefore level 3.
constexpr int kAccessLevels[4] = {1, 3, 5, 7};

QString warningTable(const QString &text)
{
    return QStringLiteral("<table><tr><td><img src=\":/icons/warning_16x16.png\"></td><td>%1</td></tr></table>")
        .arg(text);
}

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    label->setWordWrap(true);
    return label;
}

// An item whose check state was never set returns an invalid variant. That is how the top item is
// told from the subfolders below it. Null is accepted, so the result of parent() can be passed
// directly.
bool hasCheckBox(const QTreeWidgetItem *item)
{
    return item && item->data(0, Qt::CheckStateRole).isValid();
}

// Canonical paths resolve symbolic links, so a link to the home folder compares equal to it. They
// are empty for a path that does not exist; the cleaned texts are compared then.
bool sameDirectory(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Null when nobody is signed in, so callers have to check.
KUserShare *myRoot()
{
    KUserMe *me = KUserMe::me();
    return me ? me->share() : nullptr;
}

} // namespace

WSharedFolderEdit *WSharedFolderEdit::shareNewFolder(QWidget *parent)
{
    const QString path = QFileDialog::getExistingDirectory(parent, tr("Choose path for the new shared folder"),
                                                           QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (path.isEmpty())
        return nullptr;
    return shareChosenFolder(path, parent);
}

// The first match decides: if home and documents are the same folder, it is refused as home rather
// than asked about. Only these exact folders match, so a subfolder of home is allowed.
WSharedFolderEdit::EPathCheck WSharedFolderEdit::checkNewFolderPath(const QString &path)
{
    if (QDir(path).isRoot())
        return PathIsDrive;
    if (sameDirectory(path, QStandardPaths::writableLocation(QStandardPaths::HomeLocation)))
        return PathIsHome;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && sameDirectory(path, documents))
        return PathIsDocuments;
    return PathAllowed;
}

WSharedFolderEdit *WSharedFolderEdit::shareChosenFolder(const QString &path, QWidget *parent)
{
    const QString title = tr("${FULLPRODUCTNAME}");
    switch (checkNewFolderPath(path)) {
    case PathIsDrive:
        QMessageBox::critical(parent, title, tr("Drives are not allowed as shared folder"), QMessageBox::Ok);
        return nullptr;
    case PathIsHome:
        QMessageBox::critical(parent, title, tr("This system folder is not allowed as shared folder"), QMessageBox::Ok);
        return nullptr;
    case PathIsDocuments:
        // No is the default button, and any answer but Yes gives up.
        if (QMessageBox::question(parent, title,
                                  tr("This folder is often used to store personal or sensitive data.<br>"
                                     "Are you sure you want to share it ?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return nullptr;
        break;
    case PathAllowed: break;
    }
    return shareFolder(path, parent);
}

// Takes the last part of the path, at most 64 characters: "/data/Music" gives "Music", a drive
// "D:/" gives "D", and "/" falls back to the translated default name.
QString WSharedFolderEdit::proposedName(const QString &path)
{
    QString proposal;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (QDir(clean).isRoot()) {
        if (clean.size() >= 2 && clean.at(0).isLetter() && clean.at(1) == u':')
            proposal = clean.left(1);
    } else {
        proposal = clean.mid(clean.lastIndexOf(u'/') + 1).left(64);
    }
    if (proposal.isEmpty())
        proposal = tr("My shared folder");
    // Cut to 60 so that a suffix such as " (2)" still fits in 64 characters. The numbers are added
    // to this base and not to the last attempt: "Music", "Music (2)", "Music (3)".
    const QString base = proposal.left(60);
    // Without a signed-in user there is nothing to compare with, and the proposal is returned as
    // it is.
    if (KUserShare *root = myRoot()) {
        for (int n = 2; root->childByName(proposal); ++n)
            proposal = base + QStringLiteral(" (%1)").arg(n);
    }
    return proposal;
}

WSharedFolderEdit *WSharedFolderEdit::shareFolder(const QString &path, QWidget *parent)
{
    auto *dialog = new WSharedFolderEdit(nullptr, parent);
    // setSource() has to come before startReadingFolders(), because it creates the top item and
    // mSource that the reading relies on. The constructor does neither when it gets no folder.
    dialog->setSource(path);
    dialog->mName->setText(proposedName(path));
    dialog->updateTitle();
    dialog->startReadingFolders(dialog->mSource, QStringList());
    dialog->show();
    return dialog;
}

WSharedFolderEdit *WSharedFolderEdit::editFolder(KSharedFolderMe *folder, QWidget *parent)
{
    if (!folder)
        return nullptr;
    // Here the constructor loads the stored values and starts the reading itself.
    auto *dialog = new WSharedFolderEdit(folder, parent);
    dialog->show();
    return dialog;
}

WSharedFolderEdit::WSharedFolderEdit(KSharedFolderMe *folder, QWidget *parent)
    : WTabDialog(parent)
    , mFolder(folder)
{
    // Runs after a new folder was read, to leave the closing message visible for 1.2 seconds
    // before the dialog accepts.
    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(1200);
    connect(&mCloseTimer, &QTimer::timeout, this, &WSharedFolderEdit::accept);

    // The excluded-folder icon: the folder with the refused mark over it.
    const QPixmap folderPixmap = KSharedDirectory::folderIcon().pixmap(16, 16);
    mFolderIcon = QIcon(folderPixmap);
    // A painter cannot draw on a null pixmap, so without a folder icon the mark goes on a blank
    // 16x16 one.
    QPixmap excluded = folderPixmap.isNull() ? QPixmap(16, 16) : folderPixmap;
    if (folderPixmap.isNull())
        excluded.fill(Qt::transparent);
    {
        QPainter painter(&excluded);
        painter.drawPixmap(0, 0, pngPixmap(QStringLiteral(":/overlays/userrefused.png")));
    }
    mExcludedIcon = QIcon(excluded);

    // General.
    auto *general = new QFrame;
    auto *generalBox = new QVBoxLayout(general);
    generalBox->addWidget(heading(tr("Choose a name for this shared folder:")));
    mName = new QLineEdit;
    mName->setMaxLength(200);
    auto *validator = new KValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"<>|]+")), mName);
    mName->setValidator(validator);
    connect(validator, &KValidator::invalid, this, &WSharedFolderEdit::nameInvalid);
    generalBox->addWidget(mName);
    mSourceLabel = new QLabel;
    mSourceLabel->setWordWrap(true);
    // A path is shown as it is: with automatic format detection, a folder name containing markup
    // could be rendered as rich text.
    mSourceLabel->setTextFormat(Qt::PlainText);
    generalBox->addWidget(mSourceLabel);
    mWarning = new QLabel(warningTable(tr("Warning about the risks of inadvertent sharing of personal or "
                                          "sensitive data")));
    mWarning->setWordWrap(true);
    generalBox->addWidget(mWarning);
    generalBox->addSpacing(16);
    generalBox->addWidget(heading(tr("Choose subfolders:")));
    mRecursive = new QCheckBox(tr("Enable recursive sharing"));
    connect(mRecursive, &QCheckBox::toggled, this, &WSharedFolderEdit::recursiveToggled);
    generalBox->addWidget(mRecursive);
    mExclusionHint = new QLabel(tr("You can exclude some subfolders if you want:"));
    mExclusionHint->setWordWrap(true);
    generalBox->addWidget(mExclusionHint);
    mTree = new QTreeWidget;
    mTree->setColumnCount(1);
    mTree->header()->hide();
    mTree->setSortingEnabled(true);
    mTree->sortByColumn(0, Qt::AscendingOrder);
    mTree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(mTree, &QTreeWidget::itemChanged, this, &WSharedFolderEdit::subFoldersItemChanged);
    generalBox->addWidget(mTree);
    mTreeProgress = new WProgress(mTree);
    mCount = new QLabel;
    generalBox->addWidget(mCount);
    addPage(general, QIcon(QStringLiteral(":/icons/sharedfolder.ico")), tr("General"));

    // Customize.
    QList<KSharedItem *> items;
    if (folder)
        items.append(folder);
    mCustomize = new WSharedCustomize(items, true);
    addPage(mCustomize, pngIcon(QStringLiteral(":/actions/customize")), tr("Customize"));

    // Access.
    auto *access = new QFrame;
    auto *accessBox = new QVBoxLayout(access);
    accessBox->addWidget(heading(tr("Choose what users can do in this shared folder:")));
    const QString accessTexts[4] = {tr("Contents only visible"), tr("Users can download files"),
                                    tr("Users can download and upload files") + QStringLiteral("*"),
                                    tr("Users have full control") + QStringLiteral("*")};
    auto *accessGroup = new QButtonGroup(access);
    for (int i = 0; i < 4; ++i) {
        mAccess[i] = new QRadioButton(accessTexts[i]);
        accessGroup->addButton(mAccess[i], kAccessLevels[i]);
        accessBox->addWidget(mAccess[i]);
    }
    auto *harm = new QLabel(warningTable(QStringLiteral("* ")
                                         + tr("Warning about the potential for harm, as a user's files could be "
                                              "altered to contain malicious code")));
    harm->setWordWrap(true);
    accessBox->addWidget(harm);
    accessBox->addSpacing(16);
    accessBox->addWidget(heading(tr("If users can write into this shared folder, you can limit size")));
    auto *quotaRow = new QHBoxLayout;
    mQuotaBox = new QCheckBox(tr("Limit write size:"));
    mQuota = new QSpinBox;
    mQuota->setRange(1, 100);
    mQuota->setSuffix(tr(" GB"));
    mQuota->setEnabled(false);
    // This connection also serves the initial values: ticking the box for a stored quota enables
    // the spin box.
    connect(mQuotaBox, &QCheckBox::toggled, mQuota, &QSpinBox::setEnabled);
    quotaRow->addWidget(mQuotaBox);
    quotaRow->addWidget(mQuota);
    quotaRow->addStretch();
    accessBox->addLayout(quotaRow);
    accessBox->addSpacing(16);
    accessBox->addWidget(heading(tr("You can protect this shared folder with a password")));
    auto *passwordRow = new QHBoxLayout;
    auto *passwordLabel = new QLabel(tr("Password:"));
    mPassword = new QLineEdit;
    mPassword->setMaxLength(16);
    mPassword->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(mPassword);
    passwordRow->addWidget(passwordLabel);
    passwordRow->addWidget(mPassword);
    passwordRow->addStretch();
    accessBox->addLayout(passwordRow);
    accessBox->addStretch();
    addPage(access, pngIcon(QStringLiteral(":/shareoverlays/write")), tr("Access"));

    // Groups.
    auto *groups = new QWidget;
    auto *groupsBox = new QVBoxLayout(groups);
    mGroups = new WGroupList(QStringLiteral("<b>")
                             + tr("By default, all groups can access your shared folder.<br>"
                                  "You can specify which groups have access:")
                             + QStringLiteral("</b>"));
    // The picker shows its title as plain text; this one is ours and set in bold.
    if (QLabel *title = mGroups->titleLabel())
        title->setTextFormat(Qt::RichText);
    groupsBox->addWidget(mGroups);
    addPage(groups, pngIcon(QStringLiteral(":/icons/group")), tr("Groups"));

    // Private area.
    auto *privateArea = new QFrame;
    auto *privateBox = new QVBoxLayout(privateArea);
    privateBox->addWidget(heading(tr("This folder can be available from your private online area")));
    mPrivateArea = new QCheckBox(tr("Available from private online area"));
    privateBox->addWidget(mPrivateArea);
    privateBox->addStretch();
    addPage(privateArea, pngIcon(QStringLiteral(":/icons/network_16x16.png")), tr("Private area"));

    setSubTitle(tr("Edit preferences about this shared folder"));
    setMinimumWidth(550);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WSharedFolderEdit::acceptSharedFolder);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WSharedFolderEdit::reject);
    connect(&mReading, &QFutureWatcherBase::finished, this, &WSharedFolderEdit::readFoldersFinished);

    // Initial values.
    mAccess[1]->setChecked(true);
    mQuota->setValue(10);
    mGroups->checkAllGroups();
    if (folder) {
        mName->setText(folder->name());
        mRecursive->setChecked(folder->isRecursive());
        setSource(folder->source());
        // A level that is none of the four checks no button.
        accessGroup->setExclusive(false);
        // Within an exclusive group the checked button cannot be unchecked, so mAccess[1] from the
        // defaults would stay on. With the rule lifted, a folder of level 5 checks only the third
        // button.
        for (int i = 0; i < 4; ++i)
            mAccess[i]->setChecked(folder->accessLevel() == kAccessLevels[i]);
        accessGroup->setExclusive(true);
        mStoredQuota = folder->quota();
        if (mStoredQuota != 0) {
            mQuotaBox->setChecked(true);
            // Whole gigabytes, rounded down and kept in the spin box's range: 1.5 GB shows as 1,
            // 500 MB gives 0 and shows as 1, and 200 GB shows as 100.
            mQuota->setValue(int(qBound(qint64(1), mStoredQuota / kGigabyte, qint64(100))));
        }
        // definition() uses this to tell an untouched quota from an edited one. With 1610612736
        // bytes stored and 1 shown, leaving the 1 writes the same bytes back, while choosing 2
        // writes 2147483648.
        mShownQuota = mQuota->value();
        mPassword->setText(folder->password());
        if (folder->isForAllGroups()) {
            mGroups->checkAllGroups();
        } else {
            // "All groups" goes off even when no group is left to untick.
            QList<qint32> ids;
            for (const KGroup *group : folder->groups())
                ids.append(group->id());
            mGroups->setCheckedIds(ids);
        }
        mPrivateArea->setChecked(folder->isAvailableFromHttp());
        // Both ways the folder can go away close the dialog, so that it does not stay open on a
        // folder that is gone.
        connect(folder, &KSharedItem::aboutToBeDeleted, this, &WSharedFolderEdit::reject);
        connect(folder, &QObject::destroyed, this, &WSharedFolderEdit::reject);
    }
    updateTitle();
    // Called by hand because setChecked(false) on a box that is already off emits no signal, and
    // the hint would stay enabled.
    recursiveToggled(mRecursive->isChecked());
    mTree->setEnabled(false);
    enableOk();
    // Has to come last: when the source is missing, this call finishes at once and enables OK and
    // the tree, which the lines above would otherwise disable again.
    if (folder)
        startReadingFolders(mSource, folder->excludedFolders());
}

WSharedFolderEdit::~WSharedFolderEdit()
{
    // Until it joins the user's share, a new folder belongs to this dialog. Its reading is
    // cancelled before it is deleted.
    if (mCreated) {
        mCreated->cancelRead();
        delete mCreated;
        mCreated = nullptr;
    }
    // The task holds its own share of the reading; told to stop, it ends by itself.
    if (mReadingState)
        mReadingState->cancel.storeRelease(1);
}

QRadioButton *WSharedFolderEdit::accessButton(int level) const
{
    for (int i = 0; i < 4; ++i) {
        if (kAccessLevels[i] == level)
            return mAccess[i];
    }
    return nullptr;
}

KSharedFolderMe *WSharedFolderEdit::editedFolder() const
{
    return mFolder;
}

QAbstractButton *WSharedFolderEdit::okButton() const
{
    return buttonBox()->button(QDialogButtonBox::Ok);
}

void WSharedFolderEdit::enableOk()
{
    // OK before the tree is read would write no excluded folder over the stored ones.
    if (QAbstractButton *ok = okButton())
        ok->setEnabled(mReadingDone);
}

void WSharedFolderEdit::updateTitle()
{
    setTitle(tr("Shared folder: %1").arg(mName->text()));
}

void WSharedFolderEdit::setSource(const QString &path)
{
    // Brought to one form whatever the input: "C:/Data//Music/" becomes "C:\Data\Music" on
    // Windows. The excluded paths are compared with paths built from this one, so the separators
    // have to agree.
    mSource = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    mSourceLabel->setText(tr("Source:") + QStringLiteral(" ") + mSource);
    mTree->clear();
    const QString clean = QDir::fromNativeSeparators(mSource);
    // clear() has deleted the previous top item, so mTop has to be replaced at once. The new one
    // has no check box. Its FileCountRole and SizeRole hold the totals for all ticked folders,
    // whereas in a subfolder's item they cover only the files directly inside it.
    mTop = new QTreeWidgetItem;
    mTop->setText(0, clean.mid(clean.lastIndexOf(u'/') + 1));
    mTop->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    mTop->setData(0, CountedRole, true);
    mTree->addTopLevelItem(mTop);
    mTop->setExpanded(true);
}

bool WSharedFolderEdit::isUnderExcluded(const QString &path, const QStringList &excluded)
{
    // An empty entry would be a prefix of every path and exclude the whole tree. Reading the
    // character at e.size() stays in range, because a path that starts with e and differs from it
    // is longer.
    for (const QString &e : excluded) {
        // The folder itself or one below it: "Musical" is not under "Music".
        if (!e.isEmpty() && (path == e || (path.startsWith(e) && path.at(e.size()) == QDir::separator())))
            return true;
    }
    return false;
}

void WSharedFolderEdit::startReadingFolders(const QString &source, const QStringList &excluded)
{
    if (!QFileInfo(source).isDir()) {
        mWarning->setText(warningTable(tr("The source path does not exist. Users will not see this folder.")));
        mTop->setData(0, FileCountRole, 0);
        mTop->setData(0, SizeRole, qint64(0));
        mReadingDone = true;
        mTree->setEnabled(mRecursive->isChecked());
        enableOk();
        updateFileCount();
        return;
    }
    mTreeProgress->start(tr("Calculating..."));
    // A reading still under way is told to stop, as its result would belong to an earlier call.
    if (mReadingState)
        mReadingState->cancel.storeRelease(1);
    auto reading = std::make_shared<TFolderReading>();
    mReadingState = reading;
    // Exclusions are collected with forward slashes, while isUnderExcluded() looks for the native
    // separator.
    QStringList native;
    for (const QString &e : excluded)
        native.append(QDir::toNativeSeparators(e));
    // The lambda holds its own shared pointer, so root stays valid for the whole run even if the
    // dialog is destroyed meanwhile.
    mReading.setFuture(
        KSharePool::run([reading, source, native] { readFolders(source, native, reading->root.get(), *reading); }));
}

// Fills parent with one item per subfolder, depth first, and stores in it the count and size of
// the files directly inside. Runs in the pool, so it works on detached items and touches no
// widget.
QTreeWidgetItem *WSharedFolderEdit::readFolders(const QString &path, const QStringList &excluded,
                                                QTreeWidgetItem *parent, TFolderReading &reading)
{
    qint32 files = 0;
    qint64 size = 0;
    // Only the outermost call gets the detached root; the recursive calls get a subfolder's item.
    const bool top = parent == reading.root.get();
    KSharedFolderMe::walkDirectory(path, reading.cancel, [&](const KDirIterator &entry) {
        if (entry.isDir()) {
            const QString entryPath = entry.filePath();
            auto *item = new QTreeWidgetItem;
            item->setText(0, entry.fileName());
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setData(0, CountedRole, true);
            // Folders below an excluded one match its path too, so a whole excluded branch starts
            // unticked. CountedRole is true even here; readFoldersFinished() brings it into line.
            item->setCheckState(0, isUnderExcluded(entryPath, excluded) ? Qt::Unchecked : Qt::Checked);
            readFolders(entryPath, excluded, item, reading);
            parent->addChild(item);
        } else {
            ++files;
            size += entry.size();
            if (top) {
                ++reading.rootFiles;
                reading.rootSize += entry.size();
            }
        }
    });
    parent->setData(0, FileCountRole, files);
    parent->setData(0, SizeRole, size);
    return parent;
}

void WSharedFolderEdit::readFoldersFinished()
{
    // Moved out, so the reading is released when this function ends and the destructor finds
    // nothing left to cancel.
    const std::shared_ptr<TFolderReading> reading = std::move(mReadingState);
    if (!reading || !mTop)
        return;
    QTreeWidgetItem *root = reading->root.get();
    mRootFileCount = reading->rootFiles;
    mRootSize = reading->rootSize;
    // Starts from the files directly in the source; the loop adds those of the ticked folders.
    // With 3 files at the top, 5 in a ticked folder and 4 in an excluded one, the total is 8.
    qint32 files = root->data(0, FileCountRole).toInt();
    qint64 size = root->data(0, SizeRole).toLongLong();
    // takeChildren() passes ownership on, so freeing the reading does not delete the items now in
    // the tree.
    mTop->addChildren(root->takeChildren());
    if (mRecursive->isChecked())
        mTree->setEnabled(true);
    // The signals are not blocked: setting an icon emits itemChanged, which runs
    // subFoldersItemChanged() for that item. For an excluded folder this clears CountedRole, so
    // that ticking it later adds its files.
    for (QTreeWidgetItemIterator it(mTop); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (!hasCheckBox(item))
            continue;
        if (item->checkState(0) == Qt::Checked) {
            item->setIcon(0, mFolderIcon);
            files += item->data(0, FileCountRole).toInt();
            size += item->data(0, SizeRole).toLongLong();
        } else {
            item->setIcon(0, mExcludedIcon);
        }
    }
    mTop->setIcon(0, mFolderIcon);
    // Written after the loop, because the handler calls made during it have already shifted the
    // totals on mTop. Setting them here replaces those partial values.
    mTop->setData(0, FileCountRole, files);
    mTop->setData(0, SizeRole, size);
    mTop->setExpanded(true);
    mTreeProgress->fadeOut();
    // Has to precede the next two calls: enableOk() copies this flag and updateFileCount() returns
    // while it is false.
    mReadingDone = true;
    enableOk();
    updateFileCount();
}

void WSharedFolderEdit::setItemChecked(QTreeWidgetItem *item, bool checked)
{
    // In the tree, a changed state emits itemChanged, so this re-enters subFoldersItemChanged()
    // for the given item. Ticks spread up and down the tree that way.
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Keeps ticks and totals consistent after any change to an item. CountedRole says whether the
// item's files are in the total, so changes that do not alter the tick add or subtract nothing.
// Each call accounts only for its own item; the nested calls handle the rest.
void WSharedFolderEdit::subFoldersItemChanged(QTreeWidgetItem *item)
{
    if (!hasCheckBox(item))
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    {
        // Without the blocker, setting the icon would emit itemChanged again from inside its own
        // handler.
        const QSignalBlocker blocker(mTree);
        item->setIcon(0, checked ? mFolderIcon : mExcludedIcon);
    }
    const bool counted = item->data(0, CountedRole).toBool();
    qint32 files = 0;
    qint64 size = 0;
    if (item->checkState(0) == Qt::Unchecked && counted) {
        // Cleared before the children are visited, so the nested call that this setData() causes
        // finds nothing to do.
        item->setData(0, CountedRole, false);
        // Children subtract their own files first. With a total of 10, unticking a folder with 5
        // files and a ticked child with 2 goes from 10 to 8 for the child, then to 3 for the
        // folder.
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(0) == Qt::Checked)
                setItemChecked(item->child(i), false);
        }
        files = -item->data(0, FileCountRole).toInt();
        size = -item->data(0, SizeRole).toLongLong();
    } else if (checked && !counted) {
        item->setData(0, CountedRole, true);
        // An included folder needs an included parent, so the tick climbs until it meets a ticked
        // folder or the top item, which has no check box. The parent's own handler then ticks its
        // other children, so ticking one folder inside an excluded one brings its siblings back
        // too.
        QTreeWidgetItem *parent = item->parent();
        if (hasCheckBox(parent) && parent->checkState(0) != Qt::Checked)
            setItemChecked(parent, true);
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(0) != Qt::Checked)
                setItemChecked(item->child(i), true);
        }
        files = item->data(0, FileCountRole).toInt();
        size = item->data(0, SizeRole).toLongLong();
    }
    // A folder without files has no size to add either, so the label needs no update.
    if (files == 0 || !mTop)
        return;
    mTop->setData(0, FileCountRole, mTop->data(0, FileCountRole).toInt() + files);
    mTop->setData(0, SizeRole, mTop->data(0, SizeRole).toLongLong() + size);
    updateFileCount();
}

void WSharedFolderEdit::recursiveToggled(bool on)
{
    if (!on)
        mTree->clearSelection();
    // The tick marks are kept while the tree is disabled, so switching recursion off and on again
    // loses no exclusion.
    mTree->setEnabled(on && mReadingDone);
    mExclusionHint->setEnabled(on);
    updateFileCount();
}

QStringList WSharedFolderEdit::collectExcludedFolders(const QString &path, QTreeWidgetItem *item) const
{
    QStringList excluded;
    if (!item)
        return excluded;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const QString childPath = path + QStringLiteral("/") + child->text(0);
        // An unticked folder is listed without its subfolders, which isUnderExcluded() covers by
        // their path. With "A" and "A/x" unticked, only "A" is written.
        if (child->checkState(0) == Qt::Unchecked)
            excluded.append(childPath);
        else if (child->childCount() > 0)
            excluded.append(collectExcludedFolders(childPath, child));
    }
    return excluded;
}

void WSharedFolderEdit::updateFileCount()
{
    // Until the reading is done the counts are zero or partial, so nothing is shown.
    if (!mReadingDone)
        return;
    qint32 files = mRootFileCount;
    qint64 size = mRootSize;
    // With recursion off, only the files directly in the source count, whatever is ticked.
    if (mRecursive->isChecked() && mTop) {
        files = mTop->data(0, FileCountRole).toInt();
        size = mTop->data(0, SizeRole).toLongLong();
    }
    QPalette palette = mCount->palette();
    // The normal colour is taken from the dialog, because the label's own palette may still hold
    // the red of an earlier count over 500.
    palette.setColor(QPalette::WindowText, files > 500 ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    mCount->setPalette(palette);
    mCount->setText(tr("Total size:") + QStringLiteral(" ")
                    + tr("%n files for %1.", nullptr, files).arg(KTranslator::formatSize(size)));
}

void WSharedFolderEdit::nameInvalid()
{
    WError::showError(tr("Invalid name"), tr("The name cannot contain these characters: /\\:*?\"<>|").toHtmlEscaped(),
                      this, mName, false);
}

// Builds the XML from the current state of the widgets and changes nothing. Values go in as text
// nodes, so a name such as "A & B" is escaped when the document is written out.
QDomDocument WSharedFolderEdit::definition(const QString &name) const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("sharedfolder"));
    doc.appendChild(root);
    const auto add = [&](const char *tag, const QString &text) {
        QDomElement e = doc.createElement(QLatin1String(tag));
        e.appendChild(doc.createTextNode(text));
        root.appendChild(e);
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString source = QDir::fromNativeSeparators(mSource);
    add("name", name);
    add("source", source);
    add("recursive", flag(mRecursive->isChecked()));
    // Unticked folders are written whether or not the recursive box is checked.
    for (const QString &path : collectExcludedFolders(source, mTop))
        add("excludedfolder", path);
    // If no button is checked, as after loading a level that is none of the four, no access
    // element is written.
    for (int i = 0; i < 4; ++i) {
        if (mAccess[i]->isChecked())
            add("access", QString::number(kAccessLevels[i]));
    }
    add("availablefromhttp", flag(mPrivateArea->isChecked()));
    if (mQuotaBox->isChecked()) {
        // A stored quota that is no whole number of gigabytes stays as it is unless changed.
        const bool unchanged = mStoredQuota != 0 && mQuota->value() == mShownQuota;
        add("quota", QString::number(unchanged ? mStoredQuota : qint64(mQuota->value()) * kGigabyte));
    }
    const bool all = mGroups->isAllGroupsChecked();
    add("forallgroups", flag(all));
    if (!all) {
        // Reached only when "all groups" is off. An empty selection then writes forallgroups as 0
        // and no group element.
        for (qint32 id : mGroups->checkedIds())
            add("group", QString::number(id));
    }
    if (!mPassword->text().isEmpty())
        add("password", mPassword->text());
    return doc;
}

void WSharedFolderEdit::acceptSharedFolder()
{
    // Ignores a second OK while a new folder is being read or progress is shown, since it would
    // create another folder and lose track of the first.
    if (!mReadingDone || mCreated || isInProgress())
        return;
    const QString name = mName->text().trimmed();
    // The trimmed name goes back into the field so that the title, which reads the field, matches
    // the definition.
    if (name != mName->text())
        mName->setText(name);
    const QString error = KSharedFolderMe::checkName(name, mFolder);
    if (!error.isEmpty()) {
        WError::showError(tr("Invalid name"), error.toHtmlEscaped(), this, mName, true);
        return;
    }
    QDomDocument doc = definition(name);
    updateTitle();
    if (mFolder) {
        // An existing folder changes in place and the dialog closes at once; the steps below are
        // for a new folder.
        mFolder->applyDefinition(doc.documentElement());
        applyCustomization(mFolder);
        accept();
        return;
    }
    // The password joins only once the folder is shared: given to the constructor, the
    // keychain's answer would write the definition of a folder still being read.
    QDomElement element = doc.documentElement();
    // QDom elements are handles to shared nodes, so removing the child here takes it out of doc as
    // well.
    const QDomElement password = element.firstChildElement(QStringLiteral("password"));
    if (!password.isNull())
        element.removeChild(password);
    mCreated = new KSharedFolderMe(element);
    mCreated->setPassword(mPassword->text());
    connect(mCreated, &KSharedFolderMe::readFinished, this, &WSharedFolderEdit::sharedFolderReadFinished);
    startProgress(tr("Reading shared folder..."), QDialogButtonBox::Cancel);
    // The definition is already taken, but the Customize page is read only after the reading ends,
    // so the pages are locked until then.
    setPageButtonsEnabled(false);
}

void WSharedFolderEdit::reject()
{
    // A folder still reading its source goes now: a reading that ends during the fade-out
    // must not share it.
    if (mCreated) {
        // Disconnected first, so that nothing emitted while the folder is cancelled and deleted
        // can call back into this dialog.
        disconnect(mCreated, nullptr, this, nullptr);
        mCreated->cancelRead();
        delete mCreated;
        mCreated = nullptr;
    }
    // Otherwise the timer could still accept a dialog that was just rejected.
    mCloseTimer.stop();
    WTabDialog::reject();
}

void WSharedFolderEdit::applyCustomization(KSharedFolderMe *folder)
{
    const QString fragment = mCustomize->customXml();
    if (fragment.isEmpty())
        return;
    // The fragment has to be set before custom() is asked for, because the save below is meant for
    // the values it brings.
    folder->setCustomXml(fragment);
    if (KSharedCustom *custom = folder->custom())
        custom->save();
}

void WSharedFolderEdit::sharedFolderReadFinished()
{
    KSharedFolderMe *folder = mCreated;
    // A signal counts only if it comes from the folder currently held; after reject() mCreated is
    // null.
    if (!folder || sender() != folder)
        return;
    disconnect(folder, &KSharedFolderMe::readFinished, this, &WSharedFolderEdit::sharedFolderReadFinished);
    // From here the dialog no longer owns the folder. Were this still set, reject() below would
    // delete the folder inside its own signal, and the destructor would delete one that had
    // already joined the share.
    mCreated = nullptr;
    KUserShare *root = myRoot();
    if (!root) {
        // Signed out meanwhile; the folder goes once its signal is over.
        folder->deleteLater();
        reject();
        return;
    }
    root->pauseTasks();
    root->addChild(folder);
    root->resumeTasks();
    folder->save();
    applyCustomization(folder);
    finishProgress(tr("Shared folder read"), QDialogButtonBox::NoButton);
    // If the dialog is rejected during this delay the folder stays shared, since mCreated is
    // already null and reject() has nothing to delete.
    mCloseTimer.start();
}
