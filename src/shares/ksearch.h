#pragma once
#include <QList>
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KNetworkSearch;
class KSharedItem;
class KUserAccepted;

// One search for a text across the shares of a scope: every connected contact, those of a
// group or quorl, one contact, or my own folders. It asks each contact of the scope (or
// queues a search of my folders), gathers the hits as items of the share trees and ends
// when every contact asked has answered or gone. Hits are taken only from a contact still
// awaited and only for that contact's own items.
class KSearch : public QObject
{
    Q_OBJECT
public:
    // More hits than this are dropped.
    static constexpr int MaxResults = 500;

    KSearch(const QString &text, const QString &scopePath, KNetworkSearch *manager);
    ~KSearch() override;

    qint32 id() const { return mId; }
    QString path() const;
    QString scopePath() const { return mScopePath; }
    QString text() const { return mText; }
    QString pathPrefix() const { return mPathPrefix; }
    bool isFinished() const { return mFinished; }
    QList<KSharedItem *> items() const { return mResults; }
    QList<KUserAccepted *> users() const { return mUsers; }

    // A hit (0x502) or the end (0x503) of one contact; the code is read already.
    void onMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *from);
    void removeUser(KUserAccepted *user);

    // The text a contact receives: the words joined by stars, framed by stars.
    static QString requestText(const QString &text);
    // The id that the next search takes.
    static qint32 nextId();

signals:
    void searchFinished();
    void userRemoved(KUserAccepted *user);
    void itemAboutToBeAdded(KSharedItem *item);
    void itemAdded(KSharedItem *item);
    void itemAboutToBeRemoved(KSharedItem *item);
    void itemRemoved(KSharedItem *item);
    void itemModified(KSharedItem *item);

public slots:
    void addItem(const QString &path);
    void call_removeUser();
    void finishSearch();
    void emit_itemModified();
    void removeItem(KSharedItem *item);

private:
    void resolveScope(KNetworkSearch *manager);
    void searchMyFolders();

    qint32 mId;
    QString mScopePath;
    QString mPathPrefix;
    QString mText;
    bool mFinished = false;
    QList<KUserAccepted *> mUsers;
    QList<KSharedItem *> mResults;
};
