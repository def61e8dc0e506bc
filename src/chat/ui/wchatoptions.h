#pragma once
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class KNetworkChat;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "Chat" page of the options dialog: whether received pictures show, and for the
// public chat and private chats whether a sound plays (which one) and the window blinks
// when a message comes in; it clears the public history or all private histories at once.
// The settings are written when the dialog is accepted.
class WChatOptions : public QWidget
{
    Q_OBJECT
public:
    explicit WChatOptions(QWidget *parent = nullptr);
    ~WChatOptions() override;

    static QString optionTitle();
    static QIcon optionIcon();
    static QString optionDescription();
    void connectToContainer(QObject *dialog);

    QCheckBox *smileysBox() const { return mSmileys; }
    QCheckBox *customSmileysBox() const { return mCustomSmileys; }
    QCheckBox *publicSoundBox() const { return mPublicSound; }
    QCheckBox *publicBlinkBox() const { return mPublicBlink; }
    QCheckBox *privateSoundBox() const { return mPrivateSound; }
    QCheckBox *privateBlinkBox() const { return mPrivateBlink; }
    QPushButton *publicPlayButton() const { return mPublicPlay; }
    QPushButton *publicChooseButton() const { return mPublicChoose; }
    QPushButton *privatePlayButton() const { return mPrivatePlay; }
    QPushButton *privateChooseButton() const { return mPrivateChoose; }
    QPushButton *clearPublicButton() const { return mClearPublic; }
    QPushButton *clearPrivateButton() const { return mClearPrivate; }
    QLabel *updatingIcon() const { return mUpdatingIcon; }
    QString chosenSound(bool privateKind) const { return privateKind ? mPrivateSoundPath : mPublicSoundPath; }
    // A chosen file as if picked in the file dialog.
    void setChosenSound(bool privateKind, const QString &path);
    // Where the file dialog starts: the last folder a sound came from while it exists, else home.
    QString soundsFolder() const;

public slots:
    void apply();
    void choosePrivateSoundAlertPath();
    void choosePublicSoundAlertPath();
    void playPrivateSoundAlert();
    void playPublicSoundAlert();
    void startPrivateUpdatingIcon();
    void endPrivateUpdatingIcon();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseSoundAlertPath(bool privateKind);
    void playSoundAlert(bool privateKind);
    void updateSoundRow(QCheckBox *sound, QPushButton *play, QPushButton *choose);
    static bool copySound(const QString &from, const QString &to);

    QVBoxLayout *mLayout = nullptr;
    QCheckBox *mPrivateSound = nullptr;
    QCheckBox *mPrivateBlink = nullptr;
    QPushButton *mPrivatePlay = nullptr;
    QPushButton *mPrivateChoose = nullptr;
    QPushButton *mClearPrivate = nullptr;
    QLabel *mUpdatingIcon = nullptr;
    QHBoxLayout *mClearPrivateRow = nullptr;
    QString mPrivateSoundPath;
    QCheckBox *mPublicSound = nullptr;
    QCheckBox *mPublicBlink = nullptr;
    QPushButton *mPublicPlay = nullptr;
    QPushButton *mPublicChoose = nullptr;
    QPushButton *mClearPublic = nullptr;
    QString mPublicSoundPath;
    QCheckBox *mSmileys = nullptr;
    QCheckBox *mCustomSmileys = nullptr;
    QPointer<KNetworkChat> mManager;
};
