#pragma once
#include "shares/ksharedfolder.h"
#include "shares/ksharedindex.h"

#include <QAtomicInt>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class KDirIterator;
class KFileSystemWatcher;
class KGroup;
class KNetwork;
class KUser;
class KUserAccepted;
class QDomNode;
class QSemaphore;

// What one scan carries from directory to directory: the index files it writes at its end,
// and the names it met, so that a name that repeats (track 01.mp3, cover.jpg) is held once.
// A first scan reads subdirectories on free threads of the share pool too, so what its
// directories share (these, the folder's incomplete files) is taken under the lock.
struct TSharedScan
{
    // Threads a first scan borrows at most beside its own: the share pool's other work
    // (contacts' searches, thumbnails) keeps the rest.
    static constexpr int MaxHelpers = 3;

    KSharedIndexBatch indexes;
    QSet<QString> names;
    QMutex lock;
    QAtomicInt helpers = MaxHelpers;
    // The index folder of the scanned place did not exist when the scan began: nothing
    // below it has an index to read.
    bool freshIndex = false;

    QString sharedName(const QString &name)
    {
        QMutexLocker locker(&lock);
        return *names.insert(name);
    }
    // Runs work on a free pool thread if this scan may borrow one more, then releases one
    // of done; false, and nothing run, when not.
    bool lendHelper(std::function<void()> work, QSemaphore &done);
};

// One of my shared folders: a folder of the disk (its source) published under a name of
// its own to chosen groups with one access level, described by a definition file in the
// definitions folder. Its password lives in the system keychain; the file only says that
// there is one.
class KSharedFolderMe : public KSharedFolder
{
    Q_OBJECT
public:
    // From a "sharedfolder" element, whatever its tag; its first scan starts as soon as its
    // watchers are ready and ends with readFinished(), after which its maker adds it to my
    // root.
    explicit KSharedFolderMe(const QDomNode &element);
    ~KSharedFolderMe() override;

    // Writes the definition file "<name>.xml" in the definitions folder (owner only).
    void save() const;
    // The signed-in user's data folder, then "sharedfolders": one "<folder>.xml" each.
    static QString definitionsPath();
    static QString definitionsPath(const KNetwork *network);
    // Why a name cannot be used for a folder, empty when it can; folder: the one being
    // renamed or edited, null for a new one.
    static QString checkName(const QString &name, KSharedFolderMe *folder);
    // Rules of a name other than being unique; names read from files (definitions, the
    // version-2 import) are held to them too.
    static QString nameError(const QString &name);

    QList<KGroup *> groups() const { return mGroups; }
    bool isForAllGroups() const { return mForAllGroups; }
    QString source() const override { return mSource; }
    bool isRecursive() const { return mRecursive; }
    QStringList excludedFolders() const { return mExcludedFolders; }
    bool isAvailableFromHttp() const { return mAvailableFromHttp; }
    void setAvailableFromHttp(bool available) { mAvailableFromHttp = available; }

    // The access the folder grants a user (0 none); withoutGroup: as if the user were
    // not in that group.
    qint32 accessFor(KUser *user, KGroup *withoutGroup = nullptr) const;
    QList<KUserAccepted *> usersWithAccess() const;
    // ShareFolderChanged to every connected contact with access, or to one.
    void notifyFolderChanged();
    void sendFolderChanged(KUserAccepted *contact);
    // One of my items changed (its customization): its folder's contacts ask again.
    static void notifyItemChanged(KSharedItem *item);
    // The item of this folder at a local path, or null.
    KSharedItem *itemByLocalPath(const QString &path) const;
    QString groupsText() const;

    // The first scan of one directory and, depth first, of its subdirectories (pool thread).
    // A null parent stands for this folder: its items wait in mScanned, detached, until
    // the window thread attaches them when the scan ends. The index files are written
    // together at the end.
    void readSource(KSharedItem *parent, const QString &path, const QString &indexFolder);
    // Abandons the first scan, waits for it and deletes what it found.
    void cancelRead();
    // From the making until the first scan's end is handled here (or the scan is abandoned),
    // the wait for the watchers included.
    bool isReading() const { return mReading; }
    // Whether a directory entry of that name is shared at all. Links (".lnk" here) are
    // never shared; nor are names a contact's disk could not take or that could change a
    // path's meaning (a backslash, NUL, control characters).
    static bool isShareableName(const QString &name);
    // The walk of one directory that the first scan and the rescans share (pool thread):
    // each shareable entry, in the order the directory lists them, goes to visit with the
    // iterator standing on it (its full path from KDirIterator::filePath, made only when
    // asked: files need none), while stop reads 0.
    static void walkDirectory(const QString &path, const QAtomicInt &stop,
                              const std::function<void(const KDirIterator &entry)> &visit);

    bool isExcluded(const QString &path) const { return mExcludedFolders.contains(path); }
    // Where the first-seen index of the folder itself lives: the definitions folder, "dbs",
    // then the folder's name.
    QString indexFolder() const;

    QVariant data(int role) const override;

    // Where the folder's password is kept in the secret store.
    QString secretKey() const;

    // Clears the seen marks of an index after a scan and drops every entry not seen, with
    // the index folder of each dropped directory; true when something was dropped.
    static bool sweepIndex(const QString &indexFolder, TSharedIndex &index);
    // Deletes an index folder with all it holds. Only a folder below "sharedfolders/dbs"
    // is touched, and no symbolic link is followed; failures are ignored.
    static void removeIndexFolder(const QString &folder);

    // Rescans. Whatever changes the folder's tree on this thread first pauses its rescans
    // (counted, waiting for a running one); stopUpdate is a pause never undone, and ends a
    // first scan still running as well.
    void pauseUpdate();
    void resumeUpdate();
    void stopUpdate();
    void discardUpdateResults();
    // updateSource() through the event loop.
    void queueUpdate();
    bool isUpdateRunning() const { return mUpdateRunning; }
    bool isUpdatePending() const { return mUpdatePending; }
    // The rescan workers (pool thread): one directory with its known subdirectories, and a
    // directory that appeared, read whole. The index files go to the scan's batch, for the
    // caller to write once the rescan ends.
    void rescanSource(KSharedItem *item, const QString &path, const QString &indexFolder, TSharedScan &scan);
    void readNewDirectory(KSharedItem *directory, const QString &path, const QString &indexFolder, TSharedScan &scan);

    // Changes of the definition, each saved and told to the contacts with access.
    void setGroups(bool forAllGroups, const QList<KGroup *> &groups);
    // The group change alone: contacts who lose access hear of it, nothing is saved.
    void applyGroups(bool forAllGroups, const QList<KGroup *> &groups);
    // An edited "sharedfolder" element; its source is not read.
    void applyDefinition(const QDomNode &element);
    // In place; nothing happens when another of my folders has exactly that name.
    void rename(const QString &name);
    // Saved by the change that calls it; a different list brings a rescan.
    void setExcludedFolders(const QStringList &folders);
    bool execAction(int id, QWidget *view) override;
    // Deletes the definition file, the index and the keychain password, and tells the
    // contacts with access that the folder is gone; the source is not touched.
    void unshare();
    // The common end of a change made under pauseUpdate: saves, tells, resumes.
    void commitChanges();
    // ShareItemsChanged naming items, in as many messages as the count's 16 bits need.
    static void sendItemsChanged(KUserAccepted *contact, const QList<qint32> &ids);

public slots:
    void updateSource();
    void userAddedToGroup(KUser *user, KGroup *group);
    void userAboutToBeRemovedFromGroup(KUser *user, KGroup *group);
    void removeGroup(KGroup *group);

signals:
    void readFinished();

private slots:
    // Starts the first scan once every watcher is ready, and only once.
    void readSourceWhenWatched();
    void readSourceFinished();
    void updateSourceFinished();

protected:
    void endBackgroundWork() override { stopUpdate(); }

private:
    void readPassword(const QString &clearPassword, bool stored);
    // readSource's walk, one directory and its subdirectories: the items made for its
    // entries, in the order met, for the caller to attach (each directory holds its own).
    QList<KSharedItem *> readDirectory(const QString &path, const QString &indexFolder, TSharedScan &scan);

    bool mRecursive = true;
    QString mSource;
    QStringList mExcludedFolders;
    bool mAvailableFromHttp = false;
    bool mForAllGroups = false;
    QList<KGroup *> mGroups;
    // The keychain holds a password of this folder.
    mutable bool mSecretStored = false;

    QFutureWatcher<void> mReadWatcher;
    QAtomicInt mReadStop;
    bool mReadStarted = false;
    bool mReading = true;
    // Files of the first scan that show a partial download; written by the scan only,
    // under its lock.
    QList<QPointer<KSharedItem>> mIncompleteFiles;
    // The first scan's top-level items, in no tree until it ends; written by the scan only.
    QList<KSharedItem *> mScanned;
    // Deletes what a stopped first scan found (after waiting for it).
    void dropScanned();

    // The definition file and the index follow a new name.
    void renameFiles(const QString &oldName, const QString &newName);
    // Removes "<oldName>.xml" once the definition under the current name is written.
    void dropOldDefinition(const QString &oldName) const;
    void watchSource();

    // Rescans: the pause count is read by the worker at every entry.
    QFutureWatcher<void> mUpdateWatcher;
    QAtomicInt mPauseCount;
    bool mUpdatePending = false;
    bool mUpdateRunning = false;
    // A change reported while the first scan ran, looked at once it is over.
    bool mChangedWhileReading = false;
    // Filled by the worker, read and emptied here once it has finished.
    QList<QPair<KSharedItem *, KSharedItem *>> mAdded;
    QList<QPair<KSharedItem *, QPair<qint64, QDateTime>>> mModified;
    QList<KSharedItem *> mRemoved;
    std::unique_ptr<KFileSystemWatcher> mParentWatcher;
    std::unique_ptr<KFileSystemWatcher> mSourceWatcher;
};
