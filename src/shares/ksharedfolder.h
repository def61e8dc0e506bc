#pragma once
#include "shares/kshareditem.h"

#include <QPixmap>

// A shared folder, the top of one share: a contact's as its listing describes it, and the
// base of my own. Its folder is itself.
class KSharedFolder : public KSharedItem
{
    Q_OBJECT
public:
    // An id of 0 takes a counter id; a contact's folders carry their record's, placeholders -1.
    KSharedFolder(const QString &name, qint32 id);

    bool isAvailable() const { return mAvailable; }
    void setAvailable(bool available) { mAvailable = available; }
    qint32 accessLevel() const { return mAccessLevel; }
    void setAccessLevel(qint32 level) { mAccessLevel = level; }
    bool hasPassword() const { return !mPassword.isEmpty() || mPasswordUnread; }
    // One of my protected folders whose password the keychain has not given yet.
    bool isPasswordUnread() const { return mPasswordUnread; }
    QString password() const { return mPassword; }
    void setPassword(const QString &password) { mPassword = password; }
    bool hasQuota() const { return mQuota != 0; }
    qint64 quota() const { return mQuota; }
    void setQuota(qint64 quota) { mQuota = quota; }

    // Drawn over the folder's icon: the protection and write rights; null when none applies.
    QPixmap accessOverlay(int size) const;
    static QString accessLevelText(qint32 level);

    QIcon icon() const override;
    QVariant data(int role) const override;
    bool isBrowsable() const override { return mAvailable; }
    QString sizeText() const override;
    bool readFromMessage(KCnxMsgIn *message) override;
    void writeToMessage(KCnxMsgOut *message) const override;

    // What a protected folder's record says in place of its password.
    static QString protectionText() { return QStringLiteral("SharedFolderIsProtected"); }

    // Where one of my folders is on disk; a contact's has none. My folders say it.
    virtual QString source() const { return QString(); }

    // My shared folder named by a path's second component, the first naming me.
    static KSharedFolder *findMyFolderByPath(const QString &path);

protected:
    void setPasswordUnread(bool unread) { mPasswordUnread = unread; }

private:
    bool mAvailable = true;
    qint32 mAccessLevel = 0;
    QString mPassword;
    bool mPasswordUnread = false;
    qint64 mQuota = 0;
};
