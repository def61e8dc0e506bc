/*
 * Builds the application object with its command queue and publishes it through instance() for as
 * long as it lives.
 */
#include "core/kmain.h"

#include "network/kservercommandlist.h"

static KMain *sInstance = nullptr;

KMain::KMain(int &argc, char **argv)
    : KSingleApplication(QStringLiteral("TessaLoom"), argc, argv)
{
    sInstance = this;
    mCommandList = new KServerCommandList(this);
}

KMain::~KMain()
{
    // Deleted here rather than left to the QObject parent, so the queue goes while this is still a
    // KMain and instance() still returns it.
    delete mCommandList;
    mCommandList = nullptr;
    sInstance = nullptr;
}

KMain *KMain::instance() { return sInstance; }

QString KMain::productDomain() { return QStringLiteral("tessaloom.example"); }

void KMain::setBranding(const QString &branding) { mBranding = branding; }
void KMain::noteLatestVersion(const QString &text)
{
    if (mLatestVersion < text)
        mLatestVersion = text;
}
void KMain::loadBranding() {}
TGeneralOptions KMain::generalOptions() const { return {}; }
void KMain::setGeneralOptions(const TGeneralOptions &) {}
void KMain::checkSettingsGroup(bool) const {}
void KMain::executeMessage(const QString &) {}
