#pragma once
#include "shares/ksharedfolder.h"
#include "shares/ksharedindex.h"

#include <QAtomicInt>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QStringList>

class KGroup;
class KNetwork;
class KUser;
class KUserAccepted;
class QDomNode;

// One of my shared folders: a folder of the disk (its source) published under a name of
// its own to chosen groups with one access level, described by a definition file in the
// definitions folder. Its password lives in the system keychain; the file only says that
// there is one.
class KSharedFolderMe : public KSharedFolder
{
    Q_OBJECT
public:
    // From a "sharedfolder" element, whatever its tag; its first scan starts at once and
    // ends with readFinished(), after which its maker adds it to my root.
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
    void readSource(KSharedItem *parent, const QString &path, const QString &indexFolder);
    // Abandons the first scan, waits for it and deletes what it found.
    void cancelRead();
    bool isReading() const { return mReadWatcher.isRunning(); }
    // Whether a directory entry of that name is shared at all. Links (".lnk" here) are
    // never shared; nor are names a contact's disk could not take or that could change a
    // path's meaning (a backslash, NUL, control characters).
    static bool isShareableName(const QString &name);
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

signals:
    void readFinished();

private slots:
    void readSourceFinished();

private:
    void readPassword(const QString &clearPassword, bool stored);
    // Rules of a name other than being unique; names read from files are held to them too.
    static QString nameError(const QString &name);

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
    // Files of the first scan that show a partial download; written by the scan only.
    QList<QPointer<KSharedItem>> mIncompleteFiles;
};
