#pragma once
#include "shares/kshareditem.h"

#include <QStringList>

class KCnxMsgIn;
class KUserMore;

// The root of one user's share tree: my shared folders, or a contact's as the contact
// lists them. Made with the user, deleted with it (and its tree with it).
class KUserShare : public KSharedItem
{
    Q_OBJECT
public:
    explicit KUserShare(KUserMore *user);
    ~KUserShare() override;

    KUserMore *user() const { return mUser; }

    QIcon icon() const override;
    // The definition files found by the last reading, in the order read.
    QStringList definitionFiles() const { return mDefinitionFiles; }

    // At sign-in, for me: makes the definitions folder and its "dbs" folder, reads the
    // definition files one after another, then emits sharedFoldersRead(). Without
    // definitions the signal comes before this returns.
    void readSharedFolders();

    // Takes every code 0x300-0x3FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message);

signals:
    void sharedFoldersRead();

private:
    KUserMore *mUser;
    QStringList mDefinitionFiles;
};
