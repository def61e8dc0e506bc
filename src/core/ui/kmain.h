#pragma once
#include "core/kmainservices.h"
#include "core/ui/ksingleapplication.h"

#include <QHash>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMovie;
class QFileIconProvider;
class QSessionManager;
class QSettings;
class QWidget;
class KSound;
class KTranslator;
class KNetwork;
class KActionList;
class KServerCommandList;
class KMainServices;

// General options exchanged with the general options page.
struct TGeneralOptions
{
    bool connectAtBoot = true;
    QString language;
};

// The one application object: single instance, program-wide settings, folders, and
// owner of the translator, command queue, network and action list for the life of
// the program. Reached everywhere through KMain::instance().
class KMain : public KSingleApplication
{
    Q_OBJECT
public:
    KMain(int &argc, char **argv);
    ~KMain() override;

    static KMain *instance();

    KNetwork *network() const { return mNetwork; }
    KActionList *actions() const { return mActions; }
    KTranslator *translator() const { return mTranslator; }
    KServerCommandList *commandList() const { return mCommandList; }

    QString dataLocation() const { return mDataLocation; }
    QString kernelDirectory() const { return mKernelDirectory; }
    QString branding() const { return mBranding; }
    static QString productDomain();
    QString latestVersion() const { return mLatestVersion; }

    quint32 installId() const { return mInstallId; }
    bool isFirstRun() const { return mFirstRun; }
    bool connectAtBoot() const { return mConnectAtBoot; }
    bool isPresent() const { return mPresent; }

    // Made and started on first use: reading a GIF loads an image-format plugin, which
    // the start of the program need not wait for.
    QMovie *updatingMovie() const;
    QFileIconProvider *fileIconProvider() const { return mFileIconProvider.get(); }

    void setBranding(const QString &branding);
    void noteLatestVersion(const QString &text);
    void loadBranding();
    // The one-time import of the version-2 system parameters, then the settings it may
    // have filled read again: branding, connect at boot and the network's port.
    void importSystemSettings();

    TGeneralOptions generalOptions() const;
    void setGeneralOptions(const TGeneralOptions &options);

    void checkSettingsGroup(bool signedIn) const;

    // Plays "sounds/<name>.wav" of the program folder (no ending added to a name with a
    // dot) without waiting; a missing file plays nothing.
    void playSound(const QString &name);
    void playSoundFile(const QString &path);
    QString soundFile(const QString &name) const;
    // Posts a hover move at the cursor to the widget, so that hover highlighting follows
    // content that moved under a still cursor.
    static void postHoverMove(QWidget *viewport);

    // At log-off: signs out through Disconnect and waits for the network to close, at
    // most this long (a stalled server must not hold the log-off).
    void signOutForLogOff();
    void setLogOffWaitMs(int ms) { mLogOffWaitMs = ms; }

    // One tick of the 1 s idle check: away after 180 ticks without pointer movement,
    // back at the first tick that sees the pointer elsewhere.
    void idleTick();
    // Where the idle check reads the pointer position; tests give their own.
    using TCursorSource = std::function<QPoint()>;
    static void setCursorSource(TCursorSource source);

signals:
    void myStatusChanged(bool present);
    void networkCreated(KNetwork *network);

public slots:
    void executeMessage(const QString &message);
    // Powers the computer off (through logind); the answer is not waited for.
    void shutdownOperatingSystem();
    // The session is ending: the user logs off or shuts the computer down.
    void commitData(QSessionManager &manager);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void readBranding(const QSettings &settings);
    // Sets what this start found missing (the install id, the first-run mark) in settings,
    // once.
    void setStartSettings(QSettings &settings);
    // The version-2 import and the first start's marks, in one write of the settings.
    void writeStartSettings();

    quint32 mInstallId = 0;
    QString mKernelDirectory;
    QString mDataLocation;
    QString mBranding;
    QString mLatestVersion;
    bool mConnectAtBoot = true;
    bool mFirstRun = false;
    // The install id was made by this start, and is not yet in the settings.
    bool mInstallIdMade = false;
    // A first start's changes wait for the import's, so that a new settings file is written
    // once: every write waits for the disk, and every new QSettings saves what another holds.
    bool mStartSettingsSet = false;
    // Their write waits for the sign-in dialog to be up.
    bool mImportPending = false;
    static constexpr int StartSettingsDelayMs = 500;
    KTranslator *mTranslator = nullptr;
    KNetwork *mNetwork = nullptr;
    KActionList *mActions = nullptr;
    KServerCommandList *mCommandList = nullptr;
    bool mPresent = true;
    QPoint mLastCursorPos;
    int mIdleTicks = 0;
    int mIdleTimerId = 0;
    mutable std::unique_ptr<QMovie> mUpdatingMovie;
    std::unique_ptr<QFileIconProvider> mFileIconProvider;
    std::unique_ptr<KMainServices> mServices;
    int mLogOffWaitMs = 10000;
    // One player per sound name, made on first use.
    QHash<QString, KSound *> mSounds;
};
