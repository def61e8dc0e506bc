#pragma once
#include "transfers/toverwritefile.h"
#include "widgets/wdialog.h"

#include <QList>
#include <QPointer>

class KSharedItem;
class KTrafficDownloadDirectory;
class KTrafficItem;

// Turns a selection of a contact's files and folders into downloads: files at once, each
// folder after its listing (asking one folder password at a time), then the overwrite
// question, then the downloads in slices of time between the window's events. Works hidden for a few files.
class WCreateDownloads : public WDialog
{
    Q_OBJECT
public:
    // Shown at this many files, or with folders to ask for.
    static constexpr qint32 ShowFromFiles = 64;
    // The longest the downloads are made in one go before the window's events run.
    static constexpr int SliceMs = 20;

    // The new dialog; it manages and deletes itself.
    static WCreateDownloads *createDownloads(const QList<KSharedItem *> &items, QWidget *parent);
    ~WCreateDownloads() override;

    QList<KTrafficDownloadDirectory *> pendingDirectories() const { return mPendingDirectories; }
    QList<KTrafficDownloadDirectory *> listedDirectories() const { return mListedDirectories; }
    QList<TOverwriteFile> files() const { return mFiles; }

private slots:
    void removeDirectory(KTrafficItem *item);
    void addDirectoryFiles(KTrafficDownloadDirectory *directory);
    void directoryStateChanged(KTrafficItem *item);
    void passwordAccepted(const QString &path, const QString &password);
    void passwordRejected(const QString &path);
    void askForOverwrite();
    void overwriteAccepted(const QList<TOverwriteFile> &files);
    void createNextDownload();
    void downloadsCreated();

private:
    WCreateDownloads(const QList<KSharedItem *> &items, QWidget *parent);
    // The files of the listed folders, a folder at a time, in slices of time.
    void collectFiles();
    void continueRequests();
    void forget(KTrafficDownloadDirectory *directory);

    QList<KTrafficDownloadDirectory *> mPendingDirectories;
    QList<KTrafficDownloadDirectory *> mListedDirectories;
    QList<TOverwriteFile> mFiles;
    // Listed folders whose files are still to be planned.
    struct TToCollect
    {
        QPointer<KSharedItem> container;
        QString localPath;
        qint32 itemId = 0;
        // The next child to look at: a folder's files come in the tree's order, each
        // subfolder's where it stands.
        int next = 0;
    };
    QList<TToCollect> mToCollect;
    bool mCollecting = false;
    int mNext = 0;
    bool mPrompting = false;
    bool mOverwriteAsked = false;
};
