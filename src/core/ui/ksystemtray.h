#pragma once
#include "chat/knetworkchat.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class KNetwork;

// The program's icon in the notification area: signed out, signing in or out (blinking),
// signed in and available or away; the tool tip counts the connected contacts and gives
// the speeds; a badge blinks while a chat message waits (a private one over a public
// one). Its menu opens the program, disconnects, opens the media server's start page in
// the browser or quits; a click opens the program.
// Without a notification area (headless, some desktops) it follows the state all the
// same but shows nothing.
class KSystemTray : public QObject
{
    Q_OBJECT
public:
    enum EBadge {
        PrivateBadge,
        PublicBadge
    };

    explicit KSystemTray(KNetwork *network);
    ~KSystemTray() override;

    // Whether the desktop has a notification area to show the icon in: what the desktop
    // says, unless a test chose (nullopt gives the choice back).
    static bool isAvailable();
    static void setAvailableOverride(std::optional<bool> available);

    // The picture drawn over by the badge, 16 x 16.
    static QPixmap alertIcon(const QIcon &icon, EBadge badge);

    QSystemTrayIcon *trayIcon() { return &mIcon; }
    QMenu *menu() const { return mMenu.get(); }
    QTimer *blinkTimer() { return &mTimer; }
    QIcon steadyIcon() const { return mSteady; }
    QIcon blinkIcon() const { return mBlink; }
    // The picture shown now: the steady one, or the blink one in the other phase.
    QIcon shownIcon() const { return mPhase ? mBlink : mSteady; }
    bool privateAlert() const { return mPrivateAlert; }
    bool publicAlert() const { return mPublicAlert; }

signals:
    void doubleClicked();

public slots:
    void set();
    void on_network_stateChanged();
    void on_mIcon_activated(QSystemTrayIcon::ActivationReason reason);
    void on_mTimer_timeout();
    void on_message(ECHATTYPE type);
    void on_allMessRead(ECHATTYPE type);

private:
    void setIcons(const QIcon &steady, const QIcon &blink);

    KNetwork *mNetwork;
    QTimer mTimer;
    QSystemTrayIcon mIcon;
    QIcon mSteady;
    QIcon mBlink;
    bool mPhase = false;
    bool mPrivateAlert = false;
    bool mPublicAlert = false;
    // The tray icon does not own its menu.
    std::unique_ptr<QMenu> mMenu;
    QAction *mMediaPage = nullptr;
};
