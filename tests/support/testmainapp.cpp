/*
 * Sets up the program's names, folders and shared objects for a test, and takes them down in
 * reverse order. The names come first because the settings and the data folder are found through
 * them. One static pointer gives the current object to code that asks for it.
 */
#include "testmainapp.h"

#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "network/commands/kservercommandlist.h"
#include "network/knetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <utility>

static TestMainApp *sApp = nullptr;

TestMainApp::TestMainApp()
{
    // Set before the members are made, so instance() already answers while they are being
    // constructed.
    sApp = this;
    // As the application object: threads of the pool are kept, the program's names.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setOrganizationDomain(KMainServices::productDomain());
    QCoreApplication::setApplicationVersion(QStringLiteral("3.01.006"));
    mLatestVersion = QCoreApplication::applicationVersion();
    loadBranding();
    // Commands no scripted server takes (a chat manager's deletions once the network opens)
    // reach a closed loopback port and fail at once: the program's own server name is never
    // looked up.
    QSettings settings;
    // A server that a test stored beforehand is kept.
    if (!settings.contains(QStringLiteral("Network/CommandServer")))
        settings.setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:9"));
    dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dataDir);
    const QString kernel = kernelDirectory();
    QDir::setSearchPaths(QStringLiteral("sounds"), {kernel + QStringLiteral("/sounds")});
    QDir::setSearchPaths(QStringLiteral("images"), {kernel + QStringLiteral("/images")});
    QDir::setSearchPaths(QStringLiteral("languages"), {kernel + QStringLiteral("/languages")});
    mTranslator = new KTranslator(this);
    mCommandList = new KServerCommandList(this);
    net = new KNetwork;
    // Receivers connected directly find the network in place, but actions() is still null at this
    // point.
    emit networkCreated(net);
    mActions = new KActionList(this);
}

TestMainApp::~TestMainApp()
{
    delete mActions;
    mActions = nullptr;
    // The member is cleared before the deletion starts, so network() gives null while the
    // network's destructor runs.
    delete std::exchange(net, nullptr);
    delete mCommandList;
    mCommandList = nullptr;
    delete mTranslator;
    mTranslator = nullptr;
    // An object made later may have taken the pointer over; it is then left alone.
    if (sApp == this)
        sApp = nullptr;
}

TestMainApp *TestMainApp::instance()
{
    return sApp;
}

QString TestMainApp::kernelDirectory() const
{
    return QCoreApplication::applicationDirPath();
}

void TestMainApp::loadBranding()
{
    mBranding = QSettings().value(QStringLiteral("Branding")).toString();
}

void TestMainApp::noteLatestVersion(const QString &text)
{
    // This compares text, not numbers, and works because the parts are padded with zeros:
    // "3.01.010" sorts after "3.01.006", but "3.01.10" would also sort after "3.01.100".
    if (mLatestVersion < text)
        mLatestVersion = text;
}
