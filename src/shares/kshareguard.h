#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class KSharedFolderMe;
class KUser;

// What my shares allow one contact over time: guesses at a folder's password and new
// folders made. Kept by my root; every request kind asks it the same way.
class KShareGuard
{
public:
    // Wrong passwords a contact may give for one folder before its passwords for that
    // folder are refused, right ones too, for a lock-out period.
    static constexpr int PasswordTries = 5;
    // The first lock-out of an episode; each further one doubles, up to the longest.
    static constexpr int PasswordLockSeconds = 60;
    static constexpr int PasswordLockMaxSeconds = 3600;
    // An episode ends with a right password, or this long after its last lock-out ended
    // without a wrong password since.
    static constexpr int PasswordEpisodeSeconds = 3600;
    // New folders one contact may have made in my folders within the window.
    static constexpr int NewFoldersPerContact = 20;
    static constexpr int NewFolderWindowSeconds = 600;

    // Whether the password opens the folder for the user. An empty password is refused
    // without being counted: a contact's first request, before its prompt, carries none.
    // A folder without a password is open to any.
    bool checkPassword(const KSharedFolderMe *folder, const KUser *user, const QString &password);
    // Counts one new folder for the user; false (nothing counted) once the window is full.
    bool takeNewFolder(const KUser *user);

private:
    struct TTries
    {
        int wrong = 0;
        int lockOuts = 0;
        qint64 lockedUntil = 0;
        qint64 lastActivity = 0;
        bool logged = false;
    };
    struct TNewFolders
    {
        QList<qint64> made;
        bool logged = false;
    };
    void forgetOld(qint64 now);

    QHash<QPair<qint32, qint32>, TTries> mTries;
    QHash<qint32, TNewFolders> mNewFolders;
};
