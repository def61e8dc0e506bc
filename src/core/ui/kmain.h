#pragma once
#include "core/kmainservices.h"
#include "core/ui/ksingleapplication.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMovie;
class QFileIconProvider;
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

    QMovie *updatingMovie() const { return mUpdatingMovie.get(); }
    QFileIconProvider *fileIconProvider() const { return mFileIconProvider.get(); }

    void setBranding(const QString &branding);
    void noteLatestVersion(const QString &text);
    void loadBranding();

    TGeneralOptions generalOptions() const;
    void setGeneralOptions(const TGeneralOptions &options);

    void checkSettingsGroup(bool signedIn) const;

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

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    quint32 mInstallId = 0;
    QString mKernelDirectory;
    QString mDataLocation;
    QString mBranding;
    QString mLatestVersion;
    bool mConnectAtBoot = true;
    bool mFirstRun = false;
    KTranslator *mTranslator = nullptr;
    KNetwork *mNetwork = nullptr;
    KActionList *mActions = nullptr;
    KServerCommandList *mCommandList = nullptr;
    bool mPresent = true;
    QPoint mLastCursorPos;
    int mIdleTicks = 0;
    int mIdleTimerId = 0;
    std::unique_ptr<QMovie> mUpdatingMovie;
    std::unique_ptr<QFileIconProvider> mFileIconProvider;
    std::unique_ptr<KMainServices> mServices;
};
