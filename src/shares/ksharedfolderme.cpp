/*
 * Publishes a directory of the signed-in user as a shared folder: reads its XML definition, builds
 * a tree of items from the disk, keeps it up to date and tells connected contacts what changed.
 * The first scan starts once the watchers are ready, collects items on pool threads and hands them
 * to the tree in readSourceFinished. Later reports go through updateSource to rescanSource, which
 * fills mAdded, mModified and mRemoved for updateSourceFinished to apply. An edit calls
 * pauseUpdate, changes the folder and ends in commitChanges, which saves, notifies and resumes.
 * Index folders on disk remember when each entry was first seen, so that dates outlast a restart.
 */
#include "shares/ksharedfolderme.h"

#include "core/kactionid.h"
#include "core/kclock.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "platform/kdiriterator.h"
#include "platform/kfilename.h"
#include "platform/kfilesystemwatcher.h"
#include "platform/ksecretstore.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "shares/kxmlrecord.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSemaphore>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QLatin1String kDateForm("yyyy-MM-dd'T'HH:mm:ss");

// A missing element gives an empty text, which toInt() and toLongLong() turn into 0: an absent
// flag reads as off and an absent number as zero.
QString definitionText(const QDomElement &element, const char *tag)
{
    return element.firstChildElement(QLatin1String(tag)).text();
}

// Null while nobody is signed in, so callers test it before they pause or resume tasks.
KUserShare *myRoot()
{
    KUserMe *me = KCurrentNetwork::me();
    return me ? me->share() : nullptr;
}

// The groups a definition's "group" elements name, once each, among those the signed-in
// network knows.
QList<KGroup *> groupsOf(const QDomElement &element)
{
    // Ids that are not numbers or name no known group are skipped. Without a group list the loop
    // ends at once and the result is empty.
    QList<KGroup *> groups;
    const KGroupList *list = KCurrentNetwork::groups();
    for (QDomElement e = element.firstChildElement(QStringLiteral("group")); !e.isNull() && list;
         e = e.nextSiblingElement(QStringLiteral("group"))) {
        bool ok = false;
        const int id = e.text().toInt(&ok);
        KGroup *group = ok ? list->groupById(id) : nullptr;
        if (group && !groups.contains(group))
            groups.append(group);
    }
    return groups;
}
} // namespace

KSharedFolderMe::KSharedFolderMe(const QDomNode &node)
    : KSharedFolder(node.firstChildElement(QStringLiteral("name")).text(), 0)
{
    const QDomElement element = node.toElement();
    mSource = definitionText(element, "source");
    // Unlike the other flags, a missing element leaves the member's own default in place instead
    // of turning it off.
    const QDomElement recursive = element.firstChildElement(QStringLiteral("recursive"));
    if (!recursive.isNull())
        mRecursive = recursive.text().toInt() != 0;
    for (QDomElement e = element.firstChildElement(QStringLiteral("excludedfolder")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("excludedfolder")))
        mExcludedFolders.append(e.text());
    mForAllGroups = definitionText(element, "forallgroups").toInt() != 0;
    if (!mForAllGroups)
        mGroups = groupsOf(element);
    mAvailableFromHttp = definitionText(element, "availablefromhttp").toInt() != 0;
    setAccessLevel(definitionText(element, "access").toInt());
    setQuota(definitionText(element, "quota").toLongLong());
    readPassword(definitionText(element, "password"), definitionText(element, "protected").toInt() != 0);
    // A missing or unreadable date becomes the current time, so the folder has a valid date to
    // show and to save.
    QDateTime created = QDateTime::fromString(definitionText(element, "creationdate"), Qt::ISODate);
    if (!created.isValid())
        created = KClock::nowUtc();
    setCreationDate(created);
    // Stays unavailable until readSourceFinished has looked at the source; updateSource starts no
    // rescan while this is so.
    setAvailable(false);
    // A "folder.jpg" stands for the folder, as it does for a directory inside it.
    if (!mSource.isEmpty() && QFileInfo::exists(mSource + QDir::separator() + QStringLiteral("folder.jpg")))
        setHasThumbnail(true);
    if (KGroupList *list = KCurrentNetwork::groups()) {
        connect(list, &KGroupList::userAddedToGroup, this, &KSharedFolderMe::userAddedToGroup);
        connect(list, &KGroupList::userAboutToBeRemovedFromGroup, this,
                &KSharedFolderMe::userAboutToBeRemovedFromGroup);
        connect(list, &KGroupList::groupAboutToBeRemoved, this, &KSharedFolderMe::removeGroup);
    }
    // The watchers come first, then the finished signals, then the direct call: that call starts
    // the scan when there is no watcher to wait for or they are ready already, and by then the
    // handler of its end is connected.
    watchSource();
    connect(&mUpdateWatcher, &QFutureWatcherBase::finished, this, &KSharedFolderMe::updateSourceFinished);
    connect(&mReadWatcher, &QFutureWatcherBase::finished, this, &KSharedFolderMe::readSourceFinished);
    readSourceWhenWatched();
}

// Reached from the constructor and from the ready signal of each watcher; mReadStarted lets one
// scan through, however many of them arrive. A watcher that could not be made is null and holds
// nothing back.
void KSharedFolderMe::readSourceWhenWatched()
{
    // A change made once the scan runs is reported then, one made before is read by the
    // scan: so the scan waits until every watch is in place.
    if (mReadStarted || mReadStop.loadAcquire() != 0)
        return;
    for (const auto *watcher : {mParentWatcher.get(), mSourceWatcher.get()}) {
        if (watcher && !watcher->isReady())
            return;
    }
    mReadStarted = true;
    // The index path is worked out here, so the worker need not ask for the folder's name or the
    // current network.
    mReadWatcher.setFuture(KSharePool::run([this, index = indexFolder()] { readSource(nullptr, mSource, index); }));
}

KSharedFolderMe::~KSharedFolderMe()
{
    // A scan still running would add items to a folder that goes.
    mReadStop.storeRelease(1);
    mReadWatcher.waitForFinished();
    // After the wait, since until the worker ends it may still append to mScanned.
    dropScanned();
    stopUpdate();
}

// For the data path /d and the name Music this is /d/sharedfolders/dbs/Music. removeIndexFolder
// looks for the literal /sharedfolders/dbs/ in a path before it deletes anything, so the two must
// change together.
QString KSharedFolderMe::indexFolder() const
{
    const QString definitions = definitionsPath();
    if (definitions.isEmpty())
        return QString();
    return definitions + QDir::separator() + QStringLiteral("dbs") + QDir::separator() + name();
}

bool KSharedFolderMe::isShareableName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The last letter first: a scan asks this of every entry, and few end so. As the last
    // four characters lower-cased would compare, without a copy: of the others only the
    // Kelvin sign folds to one of these.
    const char16_t last = name.back().unicode();
    if ((last == u'k' || last == u'K' || last == 0x212A) && name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return false;
    // This ending is compared as written: "a.downloading" is refused, "a.Downloading" is not.
    if (last == u'g' && name.endsWith(QLatin1String(".downloading")))
        return false;
    // Control characters and both kinds of slash are refused. A backslash is legal in a Unix file
    // name, but such an entry is left out of the share.
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u'\\' || c == u'/' || c == 0x7F)
            return false;
    }
    return true;
}

// The stop value is looked at between entries: the first scan passes mReadStop, rescans pass
// mPauseCount. A walk cut short returns like a complete one, so callers must test the value again
// before they conclude that an entry is gone.
void KSharedFolderMe::walkDirectory(const QString &path, const QAtomicInt &stop,
                                    const std::function<void(const KDirIterator &)> &visit)
{
    KDirIterator entries(path);
    while (entries.hasNext() && stop.loadAcquire() == 0) {
        entries.take();
        if (isShareableName(entries.fileName()))
            visit(entries);
    }
}

bool TSharedScan::lendHelper(std::function<void()> work, QSemaphore &done)
{
    // helpers counts the free places. With one left, the first caller sees 1 and takes it; a
    // second sees 0, puts its decrement back and gets false, which means it must do the work
    // itself.
    if (helpers.fetchAndSubOrdered(1) <= 0) {
        helpers.fetchAndAddOrdered(1);
        return false;
    }
    // done is released last: once its reader goes on, this scan may end.
    const bool started = KSharePool::tryRun([this, &done, work = std::move(work)] {
        work();
        helpers.fetchAndAddOrdered(1);
        done.release();
    });
    // The work never ran, so the place it would have given back is returned here.
    if (!started)
        helpers.fetchAndAddOrdered(1);
    return started;
}

// Runs on a pool thread. Without a parent the items wait in mScanned for the window thread; a
// source that is missing or no directory leaves that list empty.
void KSharedFolderMe::readSource(KSharedItem *parent, const QString &path, const QString &indexFolder)
{
    if (!parent && (path.isEmpty() || !QFileInfo(path).isDir()))
        return;
    TSharedScan scan;
    if (!indexFolder.isEmpty()) {
        struct stat info;
        // Only "does not exist" counts as a fresh index. Another failure, such as a denied
        // permission, leaves the flag off, and the directories try to read their indexes as usual.
        scan.freshIndex = ::stat(KFileName::encode(indexFolder).constData(), &info) != 0 && errno == ENOENT;
    }
    const QList<KSharedItem *> items = readDirectory(path, indexFolder, scan);
    if (!parent) {
        mScanned.append(items);
    } else {
        for (KSharedItem *item : items)
            parent->addChild(item);
    }
    // What a stopped scan finished is written all the same: those directories are whole.
    scan.indexes.commit();
}

// Returns the items of one directory, with their subtrees, owned by the caller and not yet in the
// folder's tree. It may run on several pool threads at once, so scan.names, scan.indexes and
// mIncompleteFiles are touched under scan.lock; the rest is local to the call.
QList<KSharedItem *> KSharedFolderMe::readDirectory(const QString &path, const QString &indexFolder, TSharedScan &scan)
{
    TSharedIndex index = scan.freshIndex ? TSharedIndex() : KSharedIndex::read(indexFolder);
    // Without an index yet (a share's first scan) the entries are listed as met and sorted
    // once at the end, rather than a map node each, with nothing to look up.
    const bool fresh = index.isEmpty();
    TSharedIndexList met;
    QList<KSharedItem *> items;
    bool changed = false;
    QThread *home = thread();
    // Taken once for the directory, as a rescan does: the date of what is met first, and
    // what the files' ages are counted from.
    QDateTime now;
    // The directory is listed whole first, then its items are made: the disk's part of
    // the work stays together, and the directory is closed before its subdirectories open.
    struct TListed
    {
        QString name;
        bool isDir;
        qint64 size;
        QDateTime lastModified;
    };
    std::vector<TListed> listed;
    walkDirectory(path, mReadStop, [&](const KDirIterator &entries) {
        listed.push_back({entries.fileName(), entries.isDir(), entries.size(), entries.lastModified()});
    });
    if (!listed.empty()) {
        now = KClock::nowUtc();
        QMutexLocker locker(&scan.lock);
        // insert() hands back the string already held when an equal one is there, so a name met in
        // many directories shares one buffer. The lock is taken once for the directory rather than
        // once per name.
        for (TListed &entry : listed)
            entry.name = *scan.names.insert(entry.name);
    }
    // Subdirectories are read once this directory's items are made, each on a free pool
    // thread when the scan may borrow one: the disk and the processors work on several
    // directories at once.
    struct TBelow
    {
        KSharedDirectory *directory;
        QString path;
        QString indexFolder;
    };
    std::vector<TBelow> below;
    met.reserve(listed.size());
    items.reserve(qsizetype(listed.size()));
    for (const TListed &entry : listed) {
        if (mReadStop.loadAcquire() != 0)
            break;
        const QString &name = entry.name;
        // The kind is part of the key, so a directory that takes the name of a former file does
        // not inherit that file's date.
        const TSharedIndexKey key{name, entry.isDir};
        TSharedIndexEntry value = fresh ? TSharedIndexEntry() : index.value(key);
        // A date found in the index is kept, which is how an item's first-seen date survives a
        // restart. A new entry gets this directory's common time and makes the index due for
        // writing.
        if (!value.firstSeen.isValid()) {
            value.firstSeen = now;
            changed = true;
        }
        if (!entry.isDir) {
            auto *file = new KSharedFile(name, entry.size, entry.lastModified, value.firstSeen, now);
            // Items live on the window thread; below the top level they join their directory
            // when it is listed whole, a directory no tree holds yet, so nothing else sees them.
            file->moveToThread(home);
            items.append(file);
            if (file->testFlags(Incomplete)) {
                QMutexLocker locker(&scan.lock);
                mIncompleteFiles.append(file);
            }
            value.seen = true;
        } else if (QString entryPath = path + QLatin1Char('/') + name; mRecursive && !isExcluded(entryPath)) {
            auto *directory = new KSharedDirectory(entryPath, name, entry.lastModified, value.firstSeen);
            directory->moveToThread(home);
            // entryPath is emptied by the move, so the directory has to be made from it before
            // this line.
            below.push_back({directory, std::move(entryPath), indexFolder + QDir::separator() + name});
            items.append(directory);
            value.seen = true;
        }
        // A directory that is excluded, or skipped because the share is not recursive, is recorded
        // too, but without the seen mark: the sweep below then drops its entry and its index
        // folder.
        if (fresh)
            met.emplace_back(key, value);
        else
            index.insert(key, value);
    }
    // The entries are let go before the descent, so a deep tree does not keep the listing of every
    // level above it alive.
    listed = {};
    // Each directory adopts its subtree whole, before its own parent adopts it; this one's
    // index waits for all of them, so that a stopped scan writes only whole directories.
    QSemaphore lent;
    int lentCount = 0;
    for (TBelow &sub : below) {
        const auto read = [this, &sub, &scan] {
            sub.directory->adoptChildren(readDirectory(sub.path, sub.indexFolder, scan));
        };
        if (scan.lendHelper(read, lent))
            ++lentCount;
        else
            read();
    }
    // The lent work refers to below, scan and lent, so this call may not return before it has
    // ended. With five subdirectories of which two were lent, three are read here and two releases
    // are awaited; with none lent this returns at once.
    lent.acquire(lentCount);
    // A stopped scan writes nothing: what it did not reach would lose its dates.
    if (mReadStop.loadAcquire() != 0 || indexFolder.isEmpty())
        return items;
    if (!fresh) {
        // sweepIndex has to run in any case, as it also clears the marks; it stands first so that
        // a set "changed" cannot skip it. An index with nothing new and nothing dropped is not
        // written again.
        if (sweepIndex(indexFolder, index) || changed) {
            QMutexLocker locker(&scan.lock);
            scan.indexes.add(indexFolder, index);
        }
        return items;
    }
    // An empty directory without an index gets none.
    if (met.empty())
        return items;
    // What was not taken (excluded directories) goes with its index folder; the batch puts
    // the rest in the index's own order on its writer thread, and writes it without a map.
    if (!scan.freshIndex) {
        for (const auto &entry : met) {
            if (!entry.second.seen && entry.first.isDirectory)
                removeIndexFolder(indexFolder + QDir::separator() + entry.first.name);
        }
    }
    met.erase(std::remove_if(met.begin(), met.end(), [](const auto &entry) { return !entry.second.seen; }), met.end());
    QMutexLocker locker(&scan.lock);
    if (scan.freshIndex)
        scan.indexes.addNew(indexFolder, std::move(met));
    else
        scan.indexes.add(indexFolder, std::move(met));
    return items;
}

// Runs on the window thread once the worker has ended. After a stop the items are deleted, since
// the folder is being emptied or going away.
void KSharedFolderMe::readSourceFinished()
{
    mReading = false;
    if (mReadStop.loadAcquire() != 0) {
        dropScanned();
        return;
    }
    // The scan built its items apart; they join this folder here, on the window thread.
    for (KSharedItem *item : std::exchange(mScanned, {}))
        addChild(item);
    // Set before any queued update runs, because updateSource turns away while the folder is
    // unavailable.
    setAvailable(!mSource.isEmpty() && QFileInfo(mSource).isDir());
    emit readFinished();
    // What changed while the first scan ran may have come after it listed the place.
    if (std::exchange(mChangedWhileReading, false))
        queueUpdate();
    // Receivers of readFinished may already have deleted some of these files, in which case the
    // QPointer is null; others may be complete by now, so the flag is tested again. localPath() is
    // asked for only after the items have joined the folder.
    const QList<QPointer<KSharedItem>> incomplete = std::exchange(mIncompleteFiles, {});
    for (KSharedItem *file : incomplete) {
        if (!file || !file->isFile() || !file->testFlags(Incomplete))
            continue;
        if (KTrafficItem *download = KCurrentNetwork::downloadOfLocalFile(file->localPath()))
            file->addTrafficItem(download);
    }
}

// Deletes what a scan built and no tree adopted. Call it only when the worker has ended; the list
// is emptied first, so a second call finds nothing to delete.
void KSharedFolderMe::dropScanned()
{
    qDeleteAll(std::exchange(mScanned, {}));
}

// Ends the first scan for good and empties the folder: mReadStop stays set, so
// readSourceWhenWatched will not start another. The children are copied before the loop because
// deleteChild changes the list.
void KSharedFolderMe::cancelRead()
{
    mReadStop.storeRelease(1);
    mReadWatcher.waitForFinished();
    mReading = false;
    mIncompleteFiles.clear();
    dropScanned();
    const QList<KSharedItem *> items = children();
    for (KSharedItem *child : items)
        deleteChild(child);
}

// The key contains the name, so whoever renames the folder must fetch the old key before setName.
QString KSharedFolderMe::secretKey() const
{
    // Remembered secrets belong to the signed-in user, as that user's settings group does.
    return KCurrentNetwork::settingsKey(QStringLiteral("SharedFolders/") + name());
}

// A clear password takes effect at once and is moved to the keychain; without one, "stored" says
// whether the keychain holds it. With neither, the folder has no password.
void KSharedFolderMe::readPassword(const QString &clearPassword, bool stored)
{
    if (!clearPassword.isEmpty()) {
        // A password written in clear (an older file, the import) moves to the keychain;
        // the file is written again without it once the keychain has kept it.
        setPassword(clearPassword);
        KSecretStore::instance()->saveSecret(secretKey(), clearPassword, this, [this](bool saved, const QString &) {
            if (!saved)
                return;
            mSecretStored = true;
            save();
        });
        return;
    }
    if (!stored)
        return;
    // Until the keychain answers nobody gets in.
    setPasswordUnread(true);
    KSecretStore::instance()->readSecret(secretKey(), this, [this](const QString &secret) {
        // An empty answer leaves the password marked unread, so the folder stays closed instead of
        // opening without one.
        if (secret.isEmpty())
            return;
        mSecretStored = true;
        setPassword(secret);
        setPasswordUnread(false);
    });
}

QString KSharedFolderMe::definitionsPath()
{
    return definitionsPath(KMainServices::currentNetwork());
}

// An empty path tells save, renameFiles, dropOldDefinition and unshare that there is no place for
// definitions, and they leave the disk alone.
QString KSharedFolderMe::definitionsPath(const KNetwork *network)
{
    if (!network || network->dataPath().isEmpty())
        return QString();
    return network->dataPath() + QDir::separator() + QStringLiteral("sharedfolders");
}

// Returns an empty string for a usable name, otherwise the text to show. "Rock 2" passes; "a/b",
// ".music" and "music " are refused.
QString KSharedFolderMe::nameError(const QString &name)
{
    if (name.isEmpty() || name.size() > 200)
        return tr("Name must have between 1 and 200 characters");
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return tr("The name cannot contain these characters: /\\:*?\"<>|");
    }
    // The name is also a file name in the definitions folder and a folder name at contacts'.
    const QChar first = name.front();
    // front() and back() need a name that is not empty, which the length test above has made sure
    // of.
    const QChar last = name.back();
    if (first.isSpace() || first == u'.' || last.isSpace() || last == u'.')
        return tr("The name cannot begin or end with a blank or a dot");
    return QString();
}

// Adds to nameError that no other shared folder has the name, with case ignored: "music" clashes
// with "Music". The given folder is left out of the comparison, so it may keep its own name or
// change only its case; with null every shared folder is compared.
QString KSharedFolderMe::checkName(const QString &name, KSharedFolderMe *folder)
{
    const QString error = nameError(name);
    if (!error.isEmpty())
        return error;
    if (const KUserShare *root = myRoot()) {
        const QList<KSharedItem *> folders = root->children();
        for (const KSharedItem *other : folders) {
            if (other != folder && other->isSharedFolder() && other->name().compare(name, Qt::CaseInsensitive) == 0)
                return tr("This name is already used");
        }
    }
    return QString();
}

// Writes the definition first and touches the keychain only once the file is committed, so a
// failed write leaves both as they were.
void KSharedFolderMe::save() const
{
    const QString folder = definitionsPath();
    // The name makes the file name: one that could leave the folder writes nothing.
    if (folder.isEmpty() || !nameError(name()).isEmpty())
        return;
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    KXmlRecord record(QStringLiteral("sharedfolder"));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    record.add(QStringLiteral("name"), name());
    record.add(QStringLiteral("source"), mSource);
    record.add(QStringLiteral("recursive"), flag(mRecursive));
    // Stored with forward slashes; applyDefinition turns the paths it receives into the native
    // form.
    for (const QString &excluded : mExcludedFolders)
        record.add(QStringLiteral("excludedfolder"), QDir::fromNativeSeparators(excluded));
    record.add(QStringLiteral("forallgroups"), flag(mForAllGroups));
    if (!mForAllGroups) {
        for (const KGroup *group : mGroups)
            record.add(QStringLiteral("group"), QString::number(group->id()));
    }
    record.add(QStringLiteral("access"), QString::number(accessLevel()));
    record.add(QStringLiteral("availablefromhttp"), flag(mAvailableFromHttp));
    // Left out when zero, as a missing element is read back as 0.
    if (quota() != 0)
        record.add(QStringLiteral("quota"), QString::number(quota()));
    record.add(QStringLiteral("creationdate"), creationDate().toString(kDateForm));
    // The password itself stays in the keychain.
    if (hasPassword())
        record.add(QStringLiteral("protected"), QStringLiteral("1"));

    // QSaveFile writes beside the target and replaces it on commit, so an interrupted save keeps
    // the previous definition whole.
    QSaveFile file(folder + QDir::separator() + name() + QStringLiteral(".xml"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(record.toByteArray());
    if (!file.commit())
        return;
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);

    // An empty password removes the stored secret only if it has been read: while it is unread,
    // password() being empty says nothing about what the keychain holds, and removing it would
    // lose the user's password.
    if (!password().isEmpty()) {
        KSecretStore::instance()->writeSecret(secretKey(), password());
        mSecretStored = true;
    } else if (mSecretStored && !isPasswordUnread()) {
        KSecretStore::instance()->removeSecret(secretKey());
        mSecretStored = false;
    }
}

// Returns 0 for no access. withoutGroup is passed over, which answers whether access hangs on that
// one group: for a folder shared with A and a user in A and B, the plain call gives the access
// level, but the call without A gives 0.
qint32 KSharedFolderMe::accessFor(KUser *user, KGroup *withoutGroup) const
{
    if (mForAllGroups)
        return accessLevel();
    if (!user)
        return 0;
    const QList<KGroup *> groups = user->groups();
    for (KGroup *group : groups) {
        if (group != withoutGroup && mGroups.contains(group))
            return accessLevel();
    }
    return 0;
}

// Covers only contacts connected now, as the callers use it to send messages. It is worked out
// from the present groups and level, so call it after a change to reach those who have access from
// then on.
QList<KUserAccepted *> KSharedFolderMe::usersWithAccess() const
{
    const KUserList *all = KCurrentNetwork::users();
    const KUserAcceptedList *contacts = all ? all->acceptedList() : nullptr;
    QList<KUserAccepted *> users;
    if (!contacts)
        return users;
    const QList<KUserAccepted *> connected = contacts->connectedUsers();
    for (KUserAccepted *contact : connected) {
        if (accessFor(contact) != 0)
            users.append(contact);
    }
    return users;
}

void KSharedFolderMe::notifyFolderChanged()
{
    const QList<KUserAccepted *> users = usersWithAccess();
    for (KUserAccepted *contact : users)
        sendFolderChanged(contact);
}

// The message carries the folder's id and no details of what changed.
void KSharedFolderMe::sendFolderChanged(KUserAccepted *contact)
{
    if (!contact)
        return;
    KCnxMsgOut message(contact);
    message << qint16(KUserShare::ShareFolderChanged) << qint32(id());
    contact->send(&message, 0);
}

void KSharedFolderMe::notifyItemChanged(KSharedItem *item)
{
    auto *folder = item ? qobject_cast<KSharedFolderMe *>(item->folder()) : nullptr;
    if (!folder)
        return;
    // The pause waits for a rescan that may be reading these items, and resumeUpdate queues the
    // rescan again if it was cut short.
    folder->pauseUpdate();
    item->markModified();
    folder->resumeUpdate();
    folder->notifyFolderChanged();
}

KSharedItem *KSharedFolderMe::itemByLocalPath(const QString &path) const
{
    // An empty source must be caught here, since every path starts with an empty string.
    if (mSource.isEmpty() || !path.startsWith(mSource))
        return nullptr;
    QString rest = path.mid(mSource.size());
    if (rest.isEmpty())
        return const_cast<KSharedFolderMe *>(this);
    // Only on a separator: the source /a/Music does not hold /a/Musical.
    if (!mSource.endsWith(u'/')) {
        if (!rest.startsWith(u'/'))
            return nullptr;
        rest.remove(0, 1);
    }
    // For the source /a/Music and the path /a/Music/Rock/x.mp3, rest is now Rock/x.mp3: the walk
    // asks this folder for Rock, then Rock for x.mp3, and gives null at the first name not found.
    KSharedItem *item = const_cast<KSharedFolderMe *>(this);
    const QStringList parts = rest.split(u'/');
    for (const QString &part : parts) {
        item = item->childByName(part);
        if (!item)
            return nullptr;
    }
    return item;
}

QString KSharedFolderMe::groupsText() const
{
    const KGroupList *list = KCurrentNetwork::groups();
    // Comparing the counts is enough because mGroups holds no group twice: groupsOf and
    // applyGroups both leave duplicates out.
    if (mForAllGroups || (list && mGroups.size() == list->groups().size()))
        return tr("All");
    if (mGroups.isEmpty())
        return tr("None");
    QStringList titles;
    for (const KGroup *group : mGroups)
        titles.append(group->title());
    std::sort(titles.begin(), titles.end());
    return titles.join(QStringLiteral(", "));
}

QVariant KSharedFolderMe::data(int role) const
{
    if (role == AccessTextRole && mAvailableFromHttp)
        return QString(KSharedFolder::data(role).toString() + tr(" (Available from private area)"));
    return KSharedFolder::data(role);
}

// Keeps the entries marked seen and erases the rest, together with the index folders of erased
// directories. The result tells the caller that the index on disk is out of date: with a seen and
// b not, a stays, b goes and it returns true.
bool KSharedFolderMe::sweepIndex(const QString &indexFolder, TSharedIndex &index)
{
    bool dropped = false;
    for (auto it = index.begin(); it != index.end();) {
        if (it.value().seen) {
            // The mark belongs to one walk only; cleared here, it cannot pass for seen in the next
            // one.
            it.value().seen = false;
            ++it;
            continue;
        }
        if (it.key().isDirectory)
            removeIndexFolder(indexFolder + QDir::separator() + it.key().name);
        it = index.erase(it);
        dropped = true;
    }
    return dropped;
}

namespace {
// Deepest index tree removed; a deeper one is left as it is.
constexpr int MaxIndexDepth = 1024;

// Empties the directory open at fd, links and files unlinked, directories entered
// without following anything; closes fd.
void removeBelow(int fd, int depth)
{
    // From here the stream owns fd, and closedir closes it at the end; only when fdopendir fails
    // must it be closed by hand. The calls below that use fd therefore have to come before
    // closedir.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // The names are gathered before anything is removed, because what readdir returns for entries
    // removed during the listing is not defined.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names.append(QByteArray(name));
    }
    for (const QByteArray &name : std::as_const(names)) {
        struct stat info;
        // Without following links, a link to a directory is reported as a link: it is unlinked
        // itself and its target stays untouched.
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(fd, name.constData(), 0);
            continue;
        }
        // The directory stays, and so do those above it, as AT_REMOVEDIR only removes empty ones.
        if (depth >= MaxIndexDepth)
            continue;
        // O_NOFOLLOW applies here as well: if the entry became a link after fstatat, the open
        // fails and it is passed over.
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        removeBelow(child, depth + 1);
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}
} // namespace

// For /d/sharedfolders/dbs/Music/Rock it opens /d/sharedfolders/dbs/, steps into Music and there
// removes Rock with everything below it. Each step is opened relative to the one before, so a link
// put into the path cannot lead it elsewhere.
void KSharedFolderMe::removeIndexFolder(const QString &folder)
{
    // Only what lies below the index root: a name like ".." must never reach the
    // definitions or anything else of the user's.
    const QString root = QStringLiteral("/sharedfolders/dbs/");
    // Cleaning resolves ".." before the root is looked for: /d/sharedfolders/dbs/Music/../../x
    // becomes /d/sharedfolders/x, which no longer contains the root and is refused. The root
    // itself loses its last slash and is refused too.
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const int at = path.indexOf(root);
    if (at < 0 || !QDir::isAbsolutePath(path)) {
        qCWarning(lcShares) << "index folder not removed, it lies outside the index:" << folder;
        return;
    }
    const QStringList below = path.mid(at + root.size()).split(u'/', Qt::SkipEmptyParts);
    if (below.isEmpty() || below.contains(QStringLiteral("..")) || below.contains(QStringLiteral("."))) {
        qCWarning(lcShares) << "index folder not removed, it lies outside the index:" << folder;
        return;
    }
    // From the index root down, every step is a real directory, never a link.
    int fd = ::open(KFileName::encode(path.left(at + root.size())).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Stops one step short, so that fd is the directory holding the last name. A step that fails
    // sets fd to -1, which ends the loop with nothing left open.
    for (int i = 0; fd >= 0 && i + 1 < below.size(); ++i) {
        const int next =
            ::openat(fd, KFileName::encode(below.at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return;
    const QByteArray last = KFileName::encode(below.constLast());
    struct stat info;
    // The last name may be a file or a link instead of a directory; then just that entry is
    // unlinked.
    if (::fstatat(fd, last.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(fd, last.constData(), 0);
        } else {
            const int target = ::openat(fd, last.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (target >= 0) {
                removeBelow(target, 0);
                ::unlinkat(fd, last.constData(), AT_REMOVEDIR);
            }
        }
    }
    ::close(fd);
}

void KSharedFolderMe::watchSource()
{
    if (mSource.isEmpty())
        return;
    // The folder above sees the source renamed, moved or deleted; the source's own watcher
    // cannot. A source at the root has nothing above it.
    QDir above(mSource);
    if (above.cdUp() && above.exists() && QDir::cleanPath(above.absolutePath()) != QDir::cleanPath(mSource)) {
        mParentWatcher.reset(KFileSystemWatcher::create(above.absolutePath(), false));
        if (mParentWatcher) {
            connect(mParentWatcher.get(), &KFileSystemWatcher::directoryChanged, this, &KSharedFolderMe::updateSource);
            connect(mParentWatcher.get(), &KFileSystemWatcher::ready, this, &KSharedFolderMe::readSourceWhenWatched);
        }
    }
    // A missing source gets no watcher of its own, and the scan waits for the parent's alone.
    if (QFileInfo(mSource).isDir()) {
        mSourceWatcher.reset(KFileSystemWatcher::create(mSource, true));
        if (mSourceWatcher) {
            connect(mSourceWatcher.get(), &KFileSystemWatcher::directoryChanged, this, &KSharedFolderMe::updateSource);
            connect(mSourceWatcher.get(), &KFileSystemWatcher::ready, this, &KSharedFolderMe::readSourceWhenWatched);
        }
    }
}

// Goes through the event loop, so an edit that calls this while it holds the pause can finish and
// commit before the rescan starts.
void KSharedFolderMe::queueUpdate()
{
    QMetaObject::invokeMethod(this, &KSharedFolderMe::updateSource, Qt::QueuedConnection);
}

// Starts a rescan or notes that one is owed. mUpdatePending gathers reports: three changes during
// a running rescan set it once, and updateSourceFinished then queues a single further rescan.
// During a pause it stays set until resumeUpdate.
void KSharedFolderMe::updateSource()
{
    // Until the first scan's end is handled here: a report that comes after the scan's
    // worker ended but before its end arrives would otherwise be lost.
    if (mReading) {
        mChangedWhileReading = true;
        return;
    }
    // A source missing at the first scan, or gone since, is not looked at again.
    if (!isAvailable() || mUpdatePending)
        return;
    mUpdatePending = true;
    if (mUpdateRunning || mPauseCount.loadAcquire() != 0)
        return;
    // The worker fills these lists without a lock, so they must be empty and left alone by this
    // thread until it has ended.
    discardUpdateResults();
    mUpdateRunning = true;
    mUpdatePending = false;
    mUpdateWatcher.setFuture(KSharePool::run([this, source = mSource, index = indexFolder()] {
        TSharedScan scan;
        rescanSource(this, source, index, scan);
        scan.indexes.commit();
    }));
}

// Compares one directory with its item on a pool thread and goes down into known subdirectories.
// It sets scan marks but leaves the tree as it is: differences go to mAdded, mModified and
// mRemoved. pauseUpdate waits for the worker before it returns, so a pause count seen here stays
// above zero until the walk has ended.
void KSharedFolderMe::rescanSource(KSharedItem *item, const QString &path, const QString &indexFolder,
                                   TSharedScan &scan)
{
    // A source that has gone is reported by putting the folder itself into mRemoved, which
    // updateSourceFinished recognises as the sole entry.
    if (item == this && (path.isEmpty() || !QFileInfo(path).isDir())) {
        removeIndexFolder(indexFolder);
        mRemoved.append(this);
        return;
    }
    TSharedIndex index = KSharedIndex::read(indexFolder);
    bool changed = false;
    const QList<KSharedItem *> children = item->children();
    // The children by name for this walk alone (the first of namesakes): look-ups kept on
    // each directory would hold memory for the whole share after its first rescan.
    QHash<QString, KSharedItem *> byName;
    byName.reserve(children.size());
    // Runs backwards because insert() replaces: of two children with one name the earlier goes in
    // last and stays. The marks of the previous walk are cleared on the way.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        (*it)->setScanMark(false);
        byName.insert((*it)->name(), *it);
    }
    const QDateTime now = KClock::nowUtc();
    QThread *home = thread();

    walkDirectory(path, mPauseCount, [&](const KDirIterator &entries) {
        const QString name = scan.sharedName(entries.fileName());
        const TSharedIndexKey key{name, entries.isDir()};
        TSharedIndexEntry value = index.value(key);
        if (!value.firstSeen.isValid()) {
            value.firstSeen = now;
            changed = true;
        }
        if (entries.isDir()) {
            const QString entryPath = entries.filePath();
            // Leaving here without a mark is what removes a newly excluded directory: its item
            // ends in mRemoved, and its index entry, not seen, is swept with its folder.
            if (!mRecursive || isExcluded(entryPath))
                return;
            // A child of the other kind does not count as known. When a file has become a
            // directory, the file stays unmarked and is removed while a new directory is added.
            KSharedItem *known = byName.value(name);
            if (known && known->isDirectory()) {
                known->setScanMark(true);
                rescanSource(known, entryPath, indexFolder + QDir::separator() + name, scan);
            } else {
                auto *directory = new KSharedDirectory(entryPath, name, entries.lastModified(), now);
                directory->moveToThread(home);
                directory->setScanMark(true);
                mAdded.append({item, directory});
                readNewDirectory(directory, entryPath, indexFolder + QDir::separator() + name, scan);
            }
        } else {
            KSharedItem *known = byName.value(name);
            if (known && known->isFile()) {
                auto *file = static_cast<KSharedFile *>(known);
                // An incomplete file is marked as present but not compared, so its changing size
                // is not reported as a modification.
                if (!file->testFlags(Incomplete)
                    && (file->size() != entries.size() || file->lastModified() != entries.lastModified().toUTC()))
                    mModified.append({file, {entries.size(), entries.lastModified()}});
                file->setScanMark(true);
            } else {
                auto *file = new KSharedFile(name, entries.size(), entries.lastModified(), now);
                file->moveToThread(home);
                file->setScanMark(true);
                mAdded.append({item, file});
            }
        }
        value.seen = true;
        index.insert(key, value);
    });
    // A pause stops the worker: what it saw so far says nothing of what is gone.
    if (mPauseCount.loadAcquire() != 0)
        return;
    // A vanished directory is listed once, without what lay below it, since it was not walked; its
    // contents go with it.
    for (KSharedItem *child : children) {
        if (!child->scanMark())
            mRemoved.append(child);
    }
    if (sweepIndex(indexFolder, index) || changed)
        scan.indexes.add(indexFolder, index);
}

// Fills a directory the tree does not hold yet, so children can be added here on the worker. It
// has no test of mRecursive because the rescan comes here only when that is set.
void KSharedFolderMe::readNewDirectory(KSharedItem *directory, const QString &path, const QString &indexFolder,
                                       TSharedScan &scan)
{
    TSharedIndex index;
    // Everything found below a new directory counts as first seen when the directory was, so the
    // whole subtree has one date.
    const QDateTime firstSeen = directory->creationDate();
    QThread *home = thread();
    walkDirectory(path, mPauseCount, [&](const KDirIterator &entries) {
        const QString name = scan.sharedName(entries.fileName());
        if (entries.isDir()) {
            const QString entryPath = entries.filePath();
            if (isExcluded(entryPath))
                return;
            auto *sub = new KSharedDirectory(entryPath, name, entries.lastModified(), firstSeen);
            sub->moveToThread(home);
            sub->setScanMark(true);
            readNewDirectory(sub, entryPath, indexFolder + QDir::separator() + name, scan);
            directory->addChild(sub);
        } else {
            auto *file = new KSharedFile(name, entries.size(), entries.lastModified(), firstSeen);
            file->moveToThread(home);
            file->setScanMark(true);
            directory->addChild(file);
        }
        index.insert(TSharedIndexKey{name, entries.isDir()}, TSharedIndexEntry{false, firstSeen});
    });
    // A listing cut short is not written: entries it did not reach would be missing from the index
    // and get a later date next time.
    if (mPauseCount.loadAcquire() == 0)
        scan.indexes.add(indexFolder, index);
}

// Applies the rescan on the window thread: modifications first, then removals, then additions, so
// that an entry which replaced one of another kind does not meet its namesake. If a pause is on,
// nothing is applied and a new rescan is owed.
void KSharedFolderMe::updateSourceFinished()
{
    mUpdateRunning = false;
    if (mPauseCount.loadAcquire() != 0) {
        mUpdatePending = true;
        return;
    }
    KUserShare *root = myRoot();
    // Taken before the lists are emptied below, as it also decides whether the tasks paused here
    // are resumed.
    const bool any = !mAdded.isEmpty() || !mModified.isEmpty() || !mRemoved.isEmpty();
    if (any && root)
        root->pauseTasks();

    const auto changes = std::exchange(mModified, {});
    for (const auto &change : changes) {
        change.first->markModified();
        static_cast<KSharedFile *>(change.first)->setFileInfo(change.second.first, change.second.second);
    }

    if (!mRemoved.isEmpty()) {
        // The ids are collected and sent while the items still exist; the deletion comes after.
        const QList<KSharedItem *> removed = std::exchange(mRemoved, {});
        QList<qint32> ids;
        ids.reserve(removed.size());
        for (const KSharedItem *item : removed)
            ids.append(item->id());
        const QList<KUserAccepted *> users = usersWithAccess();
        for (KUserAccepted *contact : users)
            sendItemsChanged(contact, ids);
        // This branch returns early, so it has to resume the tasks itself. No additions are lost,
        // because a rescan that finds no source ends before it looks at any entry.
        if (removed.size() == 1 && removed.first() == this) {
            // The source is gone: the folder stays, empty, until the next sign-in.
            if (mParentWatcher)
                mParentWatcher->stop();
            if (mSourceWatcher)
                mSourceWatcher->stop();
            mUpdatePending = false;
            const QList<KSharedItem *> items = children();
            for (KSharedItem *child : items)
                deleteChild(child);
            markModified();
            setAvailable(false);
            emit_modified();
            if (root)
                root->resumeTasks();
            return;
        }
        // Items in this list do not lie below one another, as a removed directory was not walked,
        // so deleting one does not free another.
        for (KSharedItem *item : removed) {
            KSharedItem *parent = item->parentItem();
            if (!parent)
                continue;
            parent->markModified();
            parent->deleteChild(item);
        }
    }

    const auto added = std::exchange(mAdded, {});
    // The receiving parents were walked by this rescan and so carried the mark; none of them is
    // among the items just deleted.
    for (const auto &entry : added) {
        entry.first->addChild(entry.second);
        entry.second->markModified();
        if (entry.second->isFile() && entry.second->testFlags(Incomplete)) {
            if (KTrafficItem *download = KCurrentNetwork::downloadOfLocalFile(entry.second->localPath()))
                entry.second->addTrafficItem(download);
        }
    }

    if (any) {
        if (root)
            root->resumeTasks();
        notifyFolderChanged();
        emit_modified();
    }
    // Cleared before queueing, because updateSource takes a set flag for a rescan already owed and
    // returns.
    if (mUpdatePending) {
        mUpdatePending = false;
        queueUpdate();
    }
}

// Pauses nest, and only the step from 0 to 1 does the work. On return no rescan is running and its
// results are gone, so the caller may change items; each call needs its own resumeUpdate.
void KSharedFolderMe::pauseUpdate()
{
    qCDebug(lcShares) << "KSharedFolderMe::pauseUpdate()";
    if (mPauseCount.fetchAndAddOrdered(1) != 0)
        return;
    if (KUserShare *root = myRoot())
        root->pauseTasks();
    // The raised count makes the worker stop at its next entry, which keeps the wait short. The
    // flag is still set when the worker has ended but its signal has not arrived; those results
    // are dropped as well and must be found again.
    if (mUpdateRunning) {
        mUpdateWatcher.waitForFinished();
        // What the stopped rescan would have found is still owed.
        mUpdatePending = true;
    }
    discardUpdateResults();
}

// The old value is 1 for the outermost call alone: after two pauses the first resume sees 2 and
// returns, the second sees 1 and goes on.
void KSharedFolderMe::resumeUpdate()
{
    qCDebug(lcShares) << "KSharedFolderMe::resumeUpdate()";
    if (mPauseCount.fetchAndAddOrdered(-1) != 1)
        return;
    if (KUserShare *root = myRoot())
        root->resumeTasks();
    if (mUpdatePending) {
        mUpdatePending = false;
        queueUpdate();
    }
}

// Final, unlike pauseUpdate: the count is raised and not lowered here, so no later report starts a
// rescan. The items can be deleted afterwards.
void KSharedFolderMe::stopUpdate()
{
    qCDebug(lcShares) << "KSharedFolderMe::stopUpdate()";
    // A first scan still under way ends too: nothing walks the items from now on.
    mReadStop.storeRelease(1);
    mReadWatcher.waitForFinished();
    mReading = false;
    dropScanned();
    // A count above zero means an earlier pause has already waited for the worker and dropped its
    // results.
    if (mPauseCount.fetchAndAddOrdered(1) != 0)
        return;
    mUpdateWatcher.waitForFinished();
    discardUpdateResults();
}

// Added items belong to no tree yet and are deleted here; the other two lists point to items the
// tree owns and are just emptied. The worker must have ended.
void KSharedFolderMe::discardUpdateResults()
{
    const auto added = std::exchange(mAdded, {});
    for (const auto &entry : added)
        delete entry.second;
    mModified.clear();
    mRemoved.clear();
}

void KSharedFolderMe::sendItemsChanged(KUserAccepted *contact, const QList<qint32> &ids)
{
    if (!contact)
        return;
    // The count is a signed 16-bit number and a message body stays below the wire's
    // limit: a larger removal goes out in several messages.
    constexpr int MaxPerMessage = qMin(32767, (KCnxVpn::MaxBody - 1 - 4) / 4);
    // With five ids and room for two, the messages carry 2, 2 and 1. An empty list sends nothing.
    for (int from = 0; from < ids.size(); from += MaxPerMessage) {
        const int count = qMin(MaxPerMessage, int(ids.size()) - from);
        KCnxMsgOut message(contact);
        message << qint16(KUserShare::ShareItemsChanged) << qint16(count);
        for (int i = from; i < from + count; ++i)
            message << qint32(ids.at(i));
        contact->send(&message, 0);
    }
}

// Closes an edit that began with pauseUpdate: the resumeUpdate here is the other half of that
// call. The users are worked out after the change, so contacts who lost access are not among them;
// applyGroups has told those.
void KSharedFolderMe::commitChanges()
{
    markModified();
    save();
    const QList<KUserAccepted *> users = usersWithAccess();
    for (KUserAccepted *contact : users)
        sendItemsChanged(contact, {id()});
    for (KUserAccepted *contact : users)
        sendFolderChanged(contact);
    resumeUpdate();
    emit_modified();
}

void KSharedFolderMe::setGroups(bool forAllGroups, const QList<KGroup *> &groups)
{
    pauseUpdate();
    applyGroups(forAllGroups, groups);
    commitChanges();
}

// Changes the groups and tells contacts who lose access by it; pausing and saving are left to the
// caller. Going from A and B to B and C, a contact in A alone is told, while one in both A and B
// keeps access through B and is not.
void KSharedFolderMe::applyGroups(bool forAllGroups, const QList<KGroup *> &groups)
{
    if (forAllGroups && mForAllGroups)
        return;
    const KGroupList *list = KCurrentNetwork::groups();
    const QList<KGroup *> all = list ? list->groups() : QList<KGroup *>();
    QList<KGroup *> added;
    QList<KGroup *> removed;
    for (KGroup *group : all) {
        if (forAllGroups) {
            if (!mGroups.contains(group))
                added.append(group);
        } else if (mForAllGroups) {
            if (!groups.contains(group))
                removed.append(group);
        } else if (groups.contains(group) && !mGroups.contains(group)) {
            added.append(group);
        } else if (mGroups.contains(group) && !groups.contains(group)) {
            removed.append(group);
        }
    }
    // A switch between "all groups" and a list that names all of them changes no one's access, yet
    // it is still carried out so that the new mode is kept.
    if (added.isEmpty() && removed.isEmpty() && forAllGroups == mForAllGroups)
        return;
    QList<KUserAccepted *> candidates;
    for (KGroup *group : std::as_const(removed)) {
        const QList<KUser *> users = group->users();
        for (KUser *user : users) {
            auto *contact = qobject_cast<KUserAccepted *>(user);
            // Asked while the old groups are still in force; the second test, after the change,
            // picks out those who had access and no longer do.
            if (contact && contact->isConnected() && accessFor(contact) != 0 && !candidates.contains(contact))
                candidates.append(contact);
        }
    }
    mForAllGroups = forAllGroups;
    QList<KGroup *> kept;
    // Null pointers and duplicates are dropped, which keeps each group in mGroups once.
    for (KGroup *group : groups) {
        if (group && !kept.contains(group))
            kept.append(group);
    }
    mGroups = kept;
    for (KUserAccepted *contact : std::as_const(candidates)) {
        if (accessFor(contact) == 0)
            sendItemsChanged(contact, {id()});
    }
}

// Acts only if this very group gives the contact access: there is some with it and none without
// it. For a folder shared with A and B, a member of A who joins B sees no difference and gets no
// message.
void KSharedFolderMe::userAddedToGroup(KUser *user, KGroup *group)
{
    auto *contact = qobject_cast<KUserAccepted *>(user);
    if (!contact || !contact->isConnected() || mForAllGroups || accessFor(contact) == 0
        || accessFor(contact, group) != 0)
        return;
    pauseUpdate();
    markModified();
    resumeUpdate();
    sendFolderChanged(contact);
}

// Runs while the user is still in the group, so both questions can be asked of accessFor: access
// now, and access once this group is left out.
void KSharedFolderMe::userAboutToBeRemovedFromGroup(KUser *user, KGroup *group)
{
    auto *contact = qobject_cast<KUserAccepted *>(user);
    if (!contact || !contact->isConnected() || mForAllGroups || accessFor(contact) == 0
        || accessFor(contact, group) != 0)
        return;
    sendItemsChanged(contact, {id()});
}

// mGroups holds bare pointers, so the group leaves the list as its removal is announced. The
// definition keeps the id until the next save; groupsOf passes over an id it cannot find.
void KSharedFolderMe::removeGroup(KGroup *group)
{
    mGroups.removeAll(group);
}

void KSharedFolderMe::renameFiles(const QString &oldName, const QString &newName)
{
    const QString definitions = definitionsPath();
    if (definitions.isEmpty())
        return;
    const QString sep = QDir::separator();
    QFile::rename(definitions + sep + oldName + QStringLiteral(".xml"),
                  definitions + sep + newName + QStringLiteral(".xml"));
    const QString dbs = definitions + sep + QStringLiteral("dbs");
    // The folder moves first, so the file inside is already found under the new name:
    // dbs/Old/Old.dat becomes dbs/New/Old.dat, then dbs/New/New.dat. If the folder cannot be
    // renamed, the file is left alone.
    if (QDir(dbs).rename(oldName, newName))
        QFile::rename(dbs + sep + newName + sep + oldName + QStringLiteral(".dat"),
                      dbs + sep + newName + sep + newName + QStringLiteral(".dat"));
}

// Takes over an edited definition under one pause. An unusable new name is ignored, while the
// other settings still apply.
void KSharedFolderMe::applyDefinition(const QDomNode &node)
{
    const QDomElement element = node.toElement();
    pauseUpdate();

    const bool forAll = definitionText(element, "forallgroups").toInt() != 0;
    // Before the access level changes: applyGroups finds those who lose access through accessFor,
    // which returns the level in force.
    applyGroups(forAll, groupsOf(element));

    const QString newName = definitionText(element, "name");
    const QString oldName = name();
    if (newName != oldName && nameError(newName).isEmpty()) {
        const QString oldKey = secretKey();
        renameFiles(oldName, newName);
        setName(newName);
        // The password moves to the new name's key with the save of the commit.
        if (mSecretStored && !isPasswordUnread()) {
            KSecretStore::instance()->removeSecret(oldKey);
            mSecretStored = false;
        }
    }

    const QString password = definitionText(element, "password");
    // A definition without a password clears one that is known. One still unread is left as it is,
    // since the missing text may only mean that the keychain has not answered.
    if (!isPasswordUnread() || !password.isEmpty()) {
        setPassword(password);
        setPasswordUnread(false);
    }
    setQuota(definitionText(element, "quota").toLongLong());
    setAccessLevel(definitionText(element, "access").toInt());
    mAvailableFromHttp = definitionText(element, "availablefromhttp").toInt() != 0;

    QStringList excluded;
    for (QDomElement e = element.firstChildElement(QStringLiteral("excludedfolder")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("excludedfolder"))) {
        const QString path = QDir::toNativeSeparators(e.text());
        if (!excluded.contains(path))
            excluded.append(path);
    }
    setExcludedFolders(excluded);

    const bool recursive = definitionText(element, "recursive").toInt() != 0;
    // Turning this on or off adds or removes whole subdirectories, which the queued rescan finds
    // out once the edit is committed.
    if (recursive != mRecursive) {
        mRecursive = recursive;
        queueUpdate();
    }
    commitChanges();
    // The old definition never stays beside the new one: both would be shared at sign-in.
    dropOldDefinition(oldName);
}

// Does nothing if the name is unchanged, already used by a child of the parent or refused by
// nameError. The old key is fetched before setName, and commitChanges then saves the definition
// and a known password under the new name.
void KSharedFolderMe::rename(const QString &newName)
{
    KSharedItem *parent = parentItem();
    if (newName == name() || (parent && parent->childByName(newName)) || !nameError(newName).isEmpty())
        return;
    pauseUpdate();
    const QString oldName = name();
    const QString oldKey = secretKey();
    renameFiles(oldName, newName);
    setName(newName);
    if (mSecretStored && !isPasswordUnread()) {
        KSecretStore::instance()->removeSecret(oldKey);
        mSecretStored = false;
    }
    commitChanges();
    dropOldDefinition(oldName);
}

// The old file goes only if one under the new name exists, so a failed save does not cost the only
// definition.
void KSharedFolderMe::dropOldDefinition(const QString &oldName) const
{
    const QString definitions = definitionsPath();
    if (definitions.isEmpty() || oldName == name())
        return;
    const QString sep = QDir::separator();
    if (QFileInfo::exists(definitions + sep + name() + QStringLiteral(".xml")))
        QFile::remove(definitions + sep + oldName + QStringLiteral(".xml"));
}

// Compared as sets: the same paths in another order, or repeated, start no rescan.
void KSharedFolderMe::setExcludedFolders(const QStringList &folders)
{
    bool same = true;
    for (const QString &path : folders)
        same = same && mExcludedFolders.contains(path);
    for (const QString &path : std::as_const(mExcludedFolders))
        same = same && folders.contains(path);
    if (same)
        return;
    mExcludedFolders = folders;
    queueUpdate();
}

bool KSharedFolderMe::execAction(int id, QWidget *view)
{
    if (id != ActionUnshareFolder)
        return KSharedItem::execAction(id, view);
    KUserShare *root = myRoot();
    if (root)
        root->pauseTasks();
    // Must come before unshare: a worker still running could write its indexes after the index
    // folder was removed.
    stopUpdate();
    unshare();
    // Either way the folder may be gone or going afterwards, so what follows uses only the local
    // root.
    if (KSharedItem *parent = parentItem())
        parent->deleteChild(this);
    else
        deleteLater();
    if (root)
        root->resumeTasks();
    return true;
}

// Removes what the folder keeps outside the tree: definition, index and secret. It needs the name
// and id, so it comes before the folder is deleted.
void KSharedFolderMe::unshare()
{
    const QString definitions = definitionsPath();
    // The same name test as in save, so a name that could lead out of the definitions folder
    // deletes no file.
    if (!definitions.isEmpty() && nameError(name()).isEmpty())
        QFile::remove(definitions + QDir::separator() + name() + QStringLiteral(".xml"));
    const QString index = indexFolder();
    if (!index.isEmpty())
        removeIndexFolder(index);
    if (mSecretStored || hasPassword()) {
        KSecretStore::instance()->removeSecret(secretKey());
        mSecretStored = false;
    }
    const QList<KUserAccepted *> users = usersWithAccess();
    for (KUserAccepted *contact : users)
        sendItemsChanged(contact, {id()});
}
