#pragma once
#include "core/kmainservices.h"
#include "network/knetwork.h"

#include <QString>
#include <QStringList>

// The application object's services as the logic tests give them: a data folder, the
// signed-in network and whether the user is here; nothing else is asked of them.
class TestMainServices : public KMainServices
{
public:
    explicit TestMainServices(KNetwork *network = nullptr)
        : net(network)
    { }
    QString dataLocation() const override { return dataDir; }
    QString kernelDirectory() const override { return QString(); }
    QString branding() const override { return QString(); }
    void setBranding(const QString &) override { }
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return nullptr; }
    KServerCommandList *commandList() const override { return nullptr; }
    KNetwork *network() const override { return net; }
    KSession *session() const override { return net; }
    bool isPresent() const override { return present; }
    void playSound(const QString &name) override { sounds << name; }
    void playSoundFile(const QString &path) override { sounds << path; }
    quint32 installId() const override { return install; }
    // The user goes away (false) or comes back (true), as the idle check tells it.
    void setPresent(bool here)
    {
        if (present == here)
            return;
        present = here;
        emit myStatusChanged(here);
    }

    QString dataDir;
    KNetwork *net = nullptr;
    bool present = true;
    QStringList sounds;
    quint32 install = 0;
};
