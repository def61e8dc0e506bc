#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

class KSharedFile;
class KUserAccepted;

// The CRC of one of my shared files, asked by contacts: computed once, then sent to each
// contact that asked and is still connected, with the id of its file download.
class KTrafficCrcRequest : public QObject
{
    Q_OBJECT
public:
    // A contact asks for the CRC of one of my files; nothing for a path that is not one.
    static void request(const QString &path, KUserAccepted *contact, qint32 id);
    // The request object of a file, or null.
    static KTrafficCrcRequest *find(const KSharedFile *file);
    // Every request goes, unanswered (the network closes).
    static void removeAll();

    KTrafficCrcRequest(KSharedFile *file, KUserAccepted *contact, qint32 id);
    ~KTrafficCrcRequest() override;

    KSharedFile *file() const { return mFile; }
    QList<QPair<QPointer<KUserAccepted>, qint32>> requesters() const { return mRequesters; }
    void addRequester(KUserAccepted *contact, qint32 id);

public slots:
    void sendCrc(quint32 crc);
    void removeUser();
    void removeAndDelete();

private:
    KSharedFile *mFile;
    QList<QPair<QPointer<KUserAccepted>, qint32>> mRequesters;
};
