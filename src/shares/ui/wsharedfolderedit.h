#pragma once
#include "widgets/wtabdialog.h"

#include <QDomDocument>
#include <QFutureWatcher>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class KSharedFolderMe;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class WGroupList;
class WProgress;
class WSharedCustomize;
struct TFolderReading;

// "Shared folder": shares one of my folders, or changes how one is shared: its name, the
// subfolders left out, what contacts may do in it, a write quota, a password, the groups
// that see it, the private online area and its customization. OK turns the pages into a
// "sharedfolder" definition, applied to the edited folder or made into a new one, which
// joins my shared folders once it has read its source. The subfolder tree is read on the
// share pool; closing the dialog tells the reading to stop and does not wait for it.
class WSharedFolderEdit : public WTabDialog
{
    Q_OBJECT
public:
    // Tree item data: the files directly inside a folder, their size, and whether they
    // count in the top item's totals.
    enum ERole {
        FileCountRole = Qt::UserRole,
        SizeRole,
        CountedRole
    };
    // Why a picked folder cannot be shared as it is.
    enum EPathCheck {
        PathAllowed,
        PathIsDrive,
        PathIsHome,
        PathIsDocuments
    };

    // The directory picker, then shareChosenFolder; null when the user gives up.
    static WSharedFolderEdit *shareNewFolder(QWidget *parent);
    // The checks of a picked folder with their messages, then shareFolder.
    static WSharedFolderEdit *shareChosenFolder(const QString &path, QWidget *parent);
    static EPathCheck checkNewFolderPath(const QString &path);
    // A new share of a folder, under a proposed name; shown at once.
    static WSharedFolderEdit *shareFolder(const QString &path, QWidget *parent);
    static WSharedFolderEdit *editFolder(KSharedFolderMe *folder, QWidget *parent);
    // The name a new share of that folder gets: its last component, made unique among my
    // shared folders with " (2)", " (3)"...
    static QString proposedName(const QString &path);

    // Null for a new folder.
    WSharedFolderEdit(KSharedFolderMe *folder, QWidget *parent);
    ~WSharedFolderEdit() override;

    // The subfolder tree.
    void setSource(const QString &path);
    void startReadingFolders(const QString &source, const QStringList &excluded);
    // Pool thread: fills a detached item with the subfolders of a path. It touches only the
    // reading it is given, which it shares with the dialog: the dialog may be gone first.
    static QTreeWidgetItem *readFolders(const QString &path, const QStringList &excluded, QTreeWidgetItem *parent,
                                        TFolderReading &reading);
    // The highest unchecked folders below an item, each as path + "/" + its names.
    QStringList collectExcludedFolders(const QString &path, QTreeWidgetItem *item) const;
    void updateFileCount();
    void updateTitle();
    // The definition the pages say, with this name, or an empty document.
    QDomDocument definition(const QString &name) const;
    // Whether a folder path falls under a stored excluded folder (same folder or below it).
    static bool isUnderExcluded(const QString &path, const QStringList &excluded);

    KSharedFolderMe *editedFolder() const;
    KSharedFolderMe *folderBeingCreated() const { return mCreated; }
    QString source() const { return mSource; }
    bool isReadingDone() const { return mReadingDone; }
    QTreeWidget *subFolders() const { return mTree; }
    QTreeWidgetItem *topItem() const { return mTop; }
    QLineEdit *nameEdit() const { return mName; }
    QLabel *sourceLabel() const { return mSourceLabel; }
    QLabel *warningLabel() const { return mWarning; }
    QLabel *countLabel() const { return mCount; }
    QCheckBox *recursiveBox() const { return mRecursive; }
    QRadioButton *accessButton(int level) const;
    QCheckBox *quotaBox() const { return mQuotaBox; }
    QSpinBox *quotaField() const { return mQuota; }
    QLineEdit *passwordEdit() const { return mPassword; }
    WGroupList *groupList() const { return mGroups; }
    QCheckBox *privateAreaBox() const { return mPrivateArea; }
    WSharedCustomize *customizePage() const { return mCustomize; }
    WProgress *treeProgress() const { return mTreeProgress; }
    QIcon folderIcon() const { return mFolderIcon; }
    QIcon excludedIcon() const { return mExcludedIcon; }
    // Closes the dialog once a new folder was read.
    QTimer *closeTimer() { return &mCloseTimer; }
    QAbstractButton *okButton() const;

public slots:
    void nameInvalid();
    void acceptSharedFolder();
    void sharedFolderReadFinished();
    void readFoldersFinished();
    void subFoldersItemChanged(QTreeWidgetItem *item);
    void recursiveToggled(bool on);
    void reject() override;

private:
    void setItemChecked(QTreeWidgetItem *item, bool checked);
    // The customization page's fragment, kept by the folder and saved.
    void applyCustomization(KSharedFolderMe *folder);
    void enableOk();

    QPointer<KSharedFolderMe> mFolder;
    KSharedFolderMe *mCreated = nullptr;
    QString mSource;
    QFutureWatcher<void> mReading;
    // The reading running, until its tree joins the dialog's.
    std::shared_ptr<TFolderReading> mReadingState;
    bool mReadingDone = false;
    qint32 mRootFileCount = 0;
    qint64 mRootSize = 0;
    // The stored quota, kept unless the box or the field changes.
    qint64 mStoredQuota = 0;
    int mShownQuota = 0;

    QLineEdit *mName = nullptr;
    QLabel *mSourceLabel = nullptr;
    QLabel *mCount = nullptr;
    QLabel *mWarning = nullptr;
    QCheckBox *mRecursive = nullptr;
    QLabel *mExclusionHint = nullptr;
    QTreeWidget *mTree = nullptr;
    QTreeWidgetItem *mTop = nullptr;
    WProgress *mTreeProgress = nullptr;
    QIcon mFolderIcon;
    QIcon mExcludedIcon;
    WGroupList *mGroups = nullptr;
    WSharedCustomize *mCustomize = nullptr;
    QRadioButton *mAccess[4] = {};
    QCheckBox *mQuotaBox = nullptr;
    QSpinBox *mQuota = nullptr;
    QLineEdit *mPassword = nullptr;
    QCheckBox *mPrivateArea = nullptr;
    QTimer mCloseTimer;
};
