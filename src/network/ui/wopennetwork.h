#pragma once
#include "widgets/wdialog.h"

#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class KCmdGetAvatar;
class KNetwork;
class WLabelMovie;
class WLinkButton;

// The sign-in dialog "Connection": remembered users, their saved passwords, the sign-in
// with its progress and its failures, and a hidden retry while the servers cannot be
// reached. At most one exists; it is reached through showDialog.
// Remembered users are keys "WOpenNetwork/users/<name>" of the program-wide settings,
// valued "yes;" (a password is saved) or "no;"; the password itself is kept only by the
// system keychain, under the user name. Texts shown here are plain text.
class WOpenNetwork : public WDialog
{
    Q_OBJECT
public:
    explicit WOpenNetwork(QWidget *parent = nullptr);
    ~WOpenNetwork() override;

    static WOpenNetwork *showDialog(bool autoSignIn, bool show, QWidget *parent);
    static WOpenNetwork *instance();

    void tryAutoSignIn();
    void loadUser();
    void saveUser();

    // Where the sign-in starts and is cancelled; the signed-in network by default.
    using TOpen = std::function<void(const QString &userName, const QString &password)>;
    using TCancel = std::function<void()>;
    static void setSignInFunctions(TOpen open, TCancel cancel);

    QComboBox *userNameField() const { return mUserName; }
    QLineEdit *passwordField() const { return mPassword; }
    QLabel *passwordLabel() const { return mPasswordLabel; }
    QCheckBox *savePasswordBox() const { return mSavePassword; }
    QLabel *keychainNote() const { return mKeychainNote; }
    WLabelMovie *avatar() const { return mAvatar; }
    KCmdGetAvatar *avatarCommand() const { return mAvatarCommand.get(); }
    QTimer *retryTimer() { return &mRetryTimer; }
    QTimer *closeTimer() { return &mCloseTimer; }
    QTimer *avatarTimer() { return &mAvatarTimer; }
    bool isLookingUpPassword() const { return !mLookupName.isNull(); }

public slots:
    void callAvatar();
    void on_mCommand_done();
    void changeStep(qint32 step);
    void startOpenNetwork(const QString &userName, const QString &password);
    void on_buttons_accepted();
    void on_buttons_rejected();
    void on_network_stateChanged();
    void onUsernameEditTextChanged(const QString &text);
    void onUsernameCurrentIndexChanged(int index);
    void onSavePasswordStateChanged(int state);
    void onCreateUserClicked();
    void onRetrievePasswordClicked();
    void onOptionsClicked();
    void onNewEmailWanted();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static KNetwork *network();
    void makeNameCompleter();
    // The name box's completer's current row; kept for the completer until it is made.
    void setNameCompleterRow(int row);
    void lookUpPassword(const QString &name);
    void abandonLookup();
    void passwordLookedUp(const QString &name, const QString &secret, bool failed, const QString &why);
    void showKeychainNote(const QString &text, const QString &why);
    void setPasswordEnabled(bool enabled);
    void finishAutoSignIn();
    // Asked for again while it still says "Connected": it stays, and follows the network.
    void stayOpen();

    WLabelMovie *mAvatar = nullptr;
    QComboBox *mUserName = nullptr;
    WLinkButton *mCreateUserLink = nullptr;
    QLabel *mPasswordLabel = nullptr;
    QLineEdit *mPassword = nullptr;
    QCheckBox *mSavePassword = nullptr;
    QLabel *mKeychainNote = nullptr;
    WLinkButton *mRetrievePasswordLink = nullptr;
    bool mPasswordFromSettings = false;
    // The name box's own completer is made when the first key comes to the box.
    bool mNameCompleterMade = false;
    int mNameCompleterRow = -1;
    std::unique_ptr<KCmdGetAvatar> mAvatarCommand;
    // The name the avatar was last asked for: the answer's own spelling may differ.
    QString mAvatarName;
    QTimer mRetryTimer;
    QTimer mCloseTimer;
    QTimer mAvatarTimer;
    // The name whose saved password the keychain is asked for; null when none is asked.
    QString mLookupName;
    // A sign-in at start-up waits for that answer, then shows the dialog when it cannot start.
    bool mAutoSignInWaiting = false;
    bool mShowUnlessOpening = false;
};
