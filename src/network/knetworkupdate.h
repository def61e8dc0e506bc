#pragma once
#include <QList>
#include <QObject>
#include <QPair>

class KNetwork;
class KObject;

// Keeps the signed-in network's objects in step with the central server: parts that
// think an object is stale queue its (kind, id) here, and the queue is asked for in
// batches.
class KNetworkUpdate : public QObject
{
    Q_OBJECT
public:
    using TObjectRef = QPair<qint32, qint32>; // kind, id

    explicit KNetworkUpdate(KNetwork *network);
    ~KNetworkUpdate() override;

    void addObjectToUpdate(qint32 kind, qint32 id);
    void addObjectToUpdate(KObject *object);

    // Pairs waiting to be asked for, first in first out; (5, 0) stands for all objects.
    QList<TObjectRef> queue() const { return mQueue; }

public slots:
    void addAllToUpdate();
    void start();

private:
    KNetwork *mNetwork;
    QList<TObjectRef> mQueue;
};
