#include "core/ui/kmain.h"

#include "core/kactionlist.h"
#include "core/kclock.h"
#include "core/kimportv2.h"
#include "core/klog.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "core/ui/ksound.h"
#include "network/knetwork.h"
#include "network/commands/kservercommandlist.h"
#include "platform/kpoweroff.h"
#include "users/kuserme.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QEventLoop>
#include <QHoverEvent>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QTimerEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QMovie>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtPlugin>

#include <utility>

static KMain *sInstance = nullptr;
static KMain::TCursorSource sCursorSource;

// Icons of ".png" files, the toolkit's own among them, read as PNG when first drawn.
Q_IMPORT_PLUGIN(KPngIconPlugin)

namespace {
// The logic's road to the application object.
class KMainLink final : public KMainServices
{
public:
    explicit KMainLink(KMain *app)
        : mApp(app)
    { }
    QString dataLocation() const override { return mApp->dataLocation(); }
    QString kernelDirectory() const override { return mApp->kernelDirectory(); }
    QString branding() const override { return mApp->branding(); }
    void setBranding(const QString &branding) override { mApp->setBranding(branding); }
    void loadBranding() override { mApp->loadBranding(); }
    void noteLatestVersion(const QString &text) override { mApp->noteLatestVersion(text); }
    KTranslator *translator() const override { return mApp->translator(); }
    KServerCommandList *commandList() const override { return mApp->commandList(); }
    KNetwork *network() const override { return mApp->network(); }
    KSession *session() const override { return mApp->network(); }
    bool isPresent() const override { return mApp->isPresent(); }
    void playSound(const QString &name) override { mApp->playSound(name); }
    void playSoundFile(const QString &path) override { mApp->playSoundFile(path); }
    quint32 installId() const override { return mApp->installId(); }
    QAbstractFileIconProvider *fileIconProvider() const override { return mApp->fileIconProvider(); }

private:
    KMain *mApp;
};
}

KMain::KMain(int &argc, char **argv)
    : KSingleApplication(QStringLiteral("TessaLoom"), argc, argv)
{
    sInstance = this;
    mServices = std::make_unique<KMainLink>(this);
    connect(this, &KMain::myStatusChanged, mServices.get(), &KMainServices::myStatusChanged);
    connect(this, &KMain::networkCreated, mServices.get(), &KMainServices::networkCreated);
    // No seeding: whatever must not be guessed (the listening port's token) is drawn
    // from QRandomGenerator::system().
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    // The idle check answers these ticks.
    mIdleTimerId = startTimer(1000);
    mIdleTicks = 0;
    mLastCursorPos = QPoint(0, 0);
    mPresent = true;

    // The program lives in the tray.
    setQuitOnLastWindowClosed(false);

    setApplicationName(QStringLiteral("TessaLoom"));
    setOrganizationName(QStringLiteral("Orvendal"));
    setOrganizationDomain(productDomain());
    setApplicationVersion(QStringLiteral("3.01.006"));
    mLatestVersion = applicationVersion();

    {
        // Read only: what a first start sets is written with the import's changes
        // (importSystemSettings), or as the program ends when it ends sooner.
        const QSettings settings;
        mInstallId = settings.value(QStringLiteral("InstallId"), 0).toUInt();
        if (mInstallId == 0) {
            mInstallId = quint32(KClock::nowUtc().toSecsSinceEpoch());
            mInstallIdMade = true;
        }
        mFirstRun = settings.value(QStringLiteral("FirstRun"), true).toBool();
        mConnectAtBoot = settings.value(QStringLiteral("ConnectAtBoot"), true).toBool();
        mKernelDirectory = settings.value(QStringLiteral("Kernel/Directory")).toString();
        if (mKernelDirectory.isEmpty())
            mKernelDirectory = applicationDirPath();
        readBranding(settings);
    }
    qCInfo(lcCore).nospace() << "Settings read: install id " << mInstallId << ", first run " << mFirstRun
                             << ", connect at boot " << mConnectAtBoot;

    mDataLocation = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // A folder that cannot be made shows up in the files written there later.
    QDir().mkpath(mDataLocation);

    QDir::setSearchPaths(QStringLiteral("sounds"), {mKernelDirectory + QStringLiteral("/sounds")});
    QDir::setSearchPaths(QStringLiteral("images"), {mKernelDirectory + QStringLiteral("/images")});
    QDir::setSearchPaths(QStringLiteral("languages"), {mKernelDirectory + QStringLiteral("/languages")});

    mTranslator = new KTranslator(this);

    // No system firewall registration: Linux has no program-wide firewall list to join.

    mFileIconProvider = std::make_unique<QFileIconProvider>();

    // Every window background is drawn in the text-field colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    setWindowIcon(pngIcon(QStringLiteral(":/tray/opened_16x16.png")));

    // No shutdown privilege to ask for: logind decides when the computer is powered off
    // (KPowerOff).

    mCommandList = new KServerCommandList(this);

    // It reads the listening port and makes its UPnP port mapper.
    mNetwork = new KNetwork;
    emit networkCreated(mNetwork);

    // It follows the network object, which must exist first.
    mActions = new KActionList(this);

    connect(this, &KSingleApplication::messageReceived, this, &KMain::executeMessage);
    connect(this, &QGuiApplication::commitDataRequest, this, &KMain::commitData);
}

QMovie *KMain::updatingMovie() const
{
    if (!mUpdatingMovie) {
        mUpdatingMovie = std::make_unique<QMovie>(QStringLiteral(":/icons/updating_16x16.gif"));
        mUpdatingMovie->start();
    }
    return mUpdatingMovie.get();
}

KMain::~KMain()
{
    if (mImportPending)
        writeStartSettings();
    if (!mStartSettingsSet) {
        QSettings settings;
        setStartSettings(settings);
    }
    killTimer(mIdleTimerId);
    qDeleteAll(mSounds);
    mSounds.clear();
    delete mActions;
    mActions = nullptr;
    // Its mapper removes the port mapping.
    delete mNetwork;
    mNetwork = nullptr;
    delete mCommandList;
    mCommandList = nullptr;
    delete mTranslator;
    mTranslator = nullptr;
    mFileIconProvider.reset();
    mUpdatingMovie.reset();
    mServices.reset();
    sInstance = nullptr;
}

KMain *KMain::instance()
{
    return sInstance;
}

QString KMain::productDomain()
{
    return KMainServices::productDomain();
}

void KMain::setBranding(const QString &branding)
{
    mBranding = branding;
}

void KMain::noteLatestVersion(const QString &text)
{
    // A plain text comparison, as the server writes its versions.
    if (mLatestVersion < text)
        mLatestVersion = text;
}

void KMain::loadBranding()
{
    readBranding(QSettings());
}

void KMain::importSystemSettings()
{
    // With nothing of version 2 to bring over, the import and a first start's marks change
    // nothing the sign-in dialog reads: they are written once it is up (or as the program
    // ends, when sooner). Each write of the settings file waits on the disk twice.
    if (!KImportV2::hasSystemStore()) {
        mImportPending = true;
        QTimer::singleShot(StartSettingsDelayMs, this, [this] {
            if (mImportPending)
                writeStartSettings();
        });
        return;
    }
    writeStartSettings();
    const QSettings settings;
    mConnectAtBoot = settings.value(QStringLiteral("ConnectAtBoot"), true).toBool();
    readBranding(settings);
    if (mNetwork)
        mNetwork->loadPort();
}

void KMain::writeStartSettings()
{
    mImportPending = false;
    // One store for both: a QSettings made while another holds changes writes them.
    QSettings store;
    setStartSettings(store);
    KImportV2 import;
    import.importSystem(store);
}

void KMain::setStartSettings(QSettings &settings)
{
    if (std::exchange(mStartSettingsSet, true))
        return;
    if (mInstallIdMade)
        settings.setValue(QStringLiteral("InstallId"), mInstallId);
    if (mFirstRun)
        settings.setValue(QStringLiteral("FirstRun"), false);
}

void KMain::readBranding(const QSettings &settings)
{
    mBranding = settings.value(QStringLiteral("Branding")).toString();
}

TGeneralOptions KMain::generalOptions() const
{
    TGeneralOptions options;
    options.connectAtBoot = mConnectAtBoot;
    options.language = mTranslator ? mTranslator->savedLanguage() : QString();
    return options;
}

void KMain::setGeneralOptions(const TGeneralOptions &options)
{
    mConnectAtBoot = options.connectAtBoot;
    if (mTranslator)
        mTranslator->saveLanguage(options.language);
    QSettings().setValue(QStringLiteral("ConnectAtBoot"), mConnectAtBoot);
}

void KMain::checkSettingsGroup(bool signedIn) const
{
    // A programming check only: it changes nothing.
    if (!mNetwork || !mNetwork->settings())
        return;
    const QString group = mNetwork->settings()->group();
    Q_UNUSED(group);
    if (!signedIn) {
        Q_ASSERT_X(group.isEmpty(), "KMain::checkSettingsGroup", "settings left in a user's group");
    } else if (const KUserMe *me = KUserMe::me()) {
        Q_ASSERT_X(group == QString::number(me->id()), "KMain::checkSettingsGroup",
                   "settings not in the signed-in user's group");
        Q_UNUSED(me);
    }
}

void KMain::executeMessage(const QString &message)
{
    if (message == QLatin1String("Activate")) {
        qCInfo(lcCore) << "Activate received";
        // Raises the main window, or shows the sign-in dialog.
        if (mActions)
            KActionList::aOpen->trigger();
    } else if (message == QLatin1String("Quit")) {
        qCInfo(lcCore) << "Quit received";
        // Signs out first when signed in.
        if (mActions)
            KActionList::aQuit->trigger();
        else
            exit(0);
    } else if (message.startsWith(QLatin1String("Url"))) {
        const QString address = message.mid(3);
        // The address may carry an invitation: log its fingerprint only.
        qCInfo(lcCore).noquote()
            << "Url received:"
            << QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        // Queued, so its confirmation does not open inside this handler.
        if (mNetwork)
            QMetaObject::invokeMethod(
                mNetwork, [network = mNetwork, address] { network->inviteUserAtConnect(address); },
                Qt::QueuedConnection);
    }
}

QString KMain::soundFile(const QString &name) const
{
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".wav");
    const QStringList folders = QDir::searchPaths(QStringLiteral("sounds"));
    return (folders.isEmpty() ? mKernelDirectory + QStringLiteral("/sounds") : folders.first()) + QLatin1Char('/')
        + file;
}

void KMain::playSound(const QString &name)
{
    playSoundFile(soundFile(name));
}

void KMain::playSoundFile(const QString &file)
{
    if (!QFileInfo::exists(file))
        return;
    if (!mSounds.contains(file))
        mSounds.insert(file, KSound::create(file, this));
    if (KSound *sound = mSounds.value(file))
        sound->play();
}

void KMain::postHoverMove(QWidget *viewport)
{
    if (!viewport)
        return;
    const QPointF global = QCursor::pos();
    const QPointF local = viewport->mapFromGlobal(global);
    QCoreApplication::postEvent(viewport, new QHoverEvent(QEvent::HoverMove, local, global, local));
}

void KMain::shutdownOperatingSystem()
{
    KPowerOff::instance()->powerOff();
}

void KMain::commitData(QSessionManager &manager)
{
    // A session that may not wait for us gets nothing saved and nobody signed out.
    if (!manager.allowsInteraction())
        return;
    signOutForLogOff();
    manager.release();
}

void KMain::signOutForLogOff()
{
    // Disabled, and so nothing, while signed out.
    if (mActions)
        KActionList::aCloseNetwork->trigger();
    if (!mNetwork || mNetwork->isClosed())
        return;
    QEventLoop loop;
    connect(mNetwork, &KNetwork::closed, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(mLogOffWaitMs);
    loop.exec();
    if (!mNetwork->isClosed())
        qCWarning(lcCore) << "log-off: the sign-out did not end within" << mLogOffWaitMs << "ms";
}

void KMain::setCursorSource(TCursorSource source)
{
    sCursorSource = std::move(source);
}

void KMain::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mIdleTimerId) {
        idleTick();
        return;
    }
    KSingleApplication::timerEvent(event);
}

void KMain::idleTick()
{
    const QPoint position = sCursorSource ? sCursorSource() : QCursor::pos();
    if (mPresent) {
        if (position == mLastCursorPos) {
            if (++mIdleTicks > 179) {
                mPresent = false;
                emit myStatusChanged(false);
            }
        } else {
            mIdleTicks = 0;
        }
    } else if (position != mLastCursorPos) {
        mPresent = true;
        mIdleTicks = 0;
        emit myStatusChanged(true);
    }
    mLastCursorPos = position;
}
