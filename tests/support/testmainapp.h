#pragma once
#include "testmainservices.h"

#include <QString>

class KActionList;
class KServerCommandList;
class KTranslator;

// The application object's services for a logic test that runs the signed-in network
// in-process, without the windows' application object: the program's names and folders, a translator, the command queue, the network and the shared actions, owned
// and made in the application object's order. Made after the Qt application object.
class TestMainApp : public TestMainServices
{
public:
    TestMainApp();
    ~TestMainApp() override;

    QString kernelDirectory() const override;
    QString branding() const override { return mBranding; }
    void setBranding(const QString &branding) override { mBranding = branding; }
    // The stored "Branding".
    void loadBranding() override;
    void noteLatestVersion(const QString &text) override;
    QString latestVersion() const { return mLatestVersion; }
    KTranslator *translator() const override { return mTranslator; }
    KServerCommandList *commandList() const override { return mCommandList; }
    KActionList *actions() const { return mActions; }

    static TestMainApp *instance();

private:
    QString mBranding;
    QString mLatestVersion;
    KTranslator *mTranslator = nullptr;
    KServerCommandList *mCommandList = nullptr;
    KActionList *mActions = nullptr;
};
