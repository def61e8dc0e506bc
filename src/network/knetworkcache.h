#pragma once
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KNetwork;
class KUser;

// The shared image cache of the signed-in network: pictures put into texts travel
// between peers as named resources, kept in memory and under the user's data folder.
class KNetworkCache : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkCache(KNetwork *network);
    ~KNetworkCache() override;

    KNetwork *network() const { return mNetwork; }
    // The sequence number of the next resource I add.
    int nextId() const { return mNextId; }
    // The folder "ressources" under the user's data folder.
    QString folder() const { return mFolder; }

    static bool isRessource(const QString &name);
    static bool isAnimation(const QString &name);
    // The user a resource name says made it: null when no user of the network has that
    // id, or when it is me but the picture was made on another installation. Without a
    // network, the application's.
    static KUser *ressourceOwner(const QString &name, KNetwork *network = nullptr);

    // Takes every code in which both bits of 0x900 are set.
    bool dispatchMessage(int code, KCnxMsgIn *message);

signals:
    void ressourceModified(const QString &name);

private:
    KNetwork *mNetwork;
    int mNextId = 1;
    QString mFolder;
    QMap<QString, QByteArray> mMemory;
};
