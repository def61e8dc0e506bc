#pragma once
#include "shares/kshareditem.h"

#include <QDateTime>

// A directory inside a shared folder, mine or a contact's.
class KSharedDirectory : public KSharedItem
{
    Q_OBJECT
public:
    // One of mine, found by a scan at localPath, with a counter id.
    KSharedDirectory(const QString &localPath, const QString &name, const QDateTime &lastModified,
                     const QDateTime &creationDate);
    // A contact's, from a record or as a placeholder.
    KSharedDirectory(const QString &name, qint32 id);

    // In UTC; null for a contact's directory until its record arrives.
    QDateTime lastModified() const { return mLastModified; }
    void setLastModified(const QDateTime &lastModified);

    static QIcon folderIcon();
    static QString typeText();

    QIcon icon() const override;
    QVariant data(int role) const override;
    bool isBrowsable() const override { return true; }
    bool readFromMessage(KCnxMsgIn *message) override;
    void writeToMessage(KCnxMsgOut *message) const override;

private:
    QDateTime mLastModified;
};
