#include "network/ui/wopennetwork.h"

#include "mainwindow/ui/wnetworkwindow.h"

#include "core/kactionlist.h"
#include "core/klinkopener.h"
#include "profiles/ui/woptioncontainer.h"

#include "core/ui/kmain.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/knetwork.h"
#include "network/commands/kcmdgetavatar.h"
#include "network/commands/kservercommand.h"
#include "network/ui/wchangevalidationemail.h"
#include "network/ui/wretrievepassword.h"
#include "platform/ksecretstore.h"
#include "users/kuser.h"
#include "widgets/kdialoglayout.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wtitlebutton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

namespace {
const int kMaxNameLength = 16;
const int kFirstRetryMs = 2000;
const int kLongestRetryMs = 900000;
const int kSignedInCloseDelayMs = 2000;
const int kAvatarDelayMs = 250;
const QString kUsersGroup = QStringLiteral("WOpenNetwork/users");
const QString kDefaultUserKey = QStringLiteral("WOpenNetwork/defaultUser");
// Remembered users keep only whether a password is saved; the keychain keeps the password.
const QString kSaved = QStringLiteral("yes;");
const QString kNotSaved = QStringLiteral("no;");

WOpenNetwork *sOpenNetwork = nullptr;
WOpenNetwork::TOpen sOpen;
WOpenNetwork::TCancel sCancel;

QString userKey(const QString &name)
{
    return kUsersGroup + QLatin1Char('/') + name;
}
} // namespace

KNetwork *WOpenNetwork::network()
{
    KMain *app = KMain::instance();
    return app ? app->network() : nullptr;
}

void WOpenNetwork::setSignInFunctions(TOpen open, TCancel cancel)
{
    sOpen = std::move(open);
    sCancel = std::move(cancel);
}

WOpenNetwork *WOpenNetwork::instance()
{
    return sOpenNetwork;
}

WOpenNetwork::WOpenNetwork(QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    sOpenNetwork = this;

    QSettings settings;
    settings.beginGroup(kUsersGroup);
    const QStringList savedNames = settings.childKeys();
    settings.endGroup();
    const QString defaultUser = settings.value(kDefaultUserKey).toString();

    mAvatar = new WLabelMovie(0, this);
    mAvatar->setFrameStyle(3);
    mAvatar->setFixedSize(81, 81);
    mUserName = new QComboBox(this);
    // Made editable through a line edit of its own: switched to editable, the box would
    // build its drop-down list (a list view in a popup, with scroll bars) before the
    // dialog is first shown; this way it is built when the list is first opened, alike.
    // The line edit comes with a stand-in completer without a model, so that the box
    // does not make its own yet (the model's connections are most of the box's making);
    // the box's completer is made when the first key comes (makeNameCompleter).
    auto *nameEdit = new QLineEdit(mUserName);
    nameEdit->setPalette(mUserName->palette());
    auto *standIn = new QCompleter(nameEdit);
    standIn->setCompletionMode(QCompleter::InlineCompletion);
    nameEdit->setCompleter(standIn);
    mUserName->setLineEdit(nameEdit);
    mUserName->installEventFilter(this);
    mUserName->setInsertPolicy(QComboBox::NoInsert);
    mUserName->lineEdit()->setMaxLength(kMaxNameLength);
    mCreateUserLink = new WLinkButton(tr("Create new user..."), this);
    mPasswordLabel = new QLabel(tr("Password"), this);
    mPassword = new QLineEdit(this);
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setMaxLength(kMaxNameLength);
    mSavePassword = new QCheckBox(tr("Save password"), this);
    mKeychainNote = new QLabel(this);
    mKeychainNote->setWordWrap(true);
    mKeychainNote->setTextFormat(Qt::PlainText);
    mKeychainNote->hide();
    mRetrievePasswordLink = new WLinkButton(tr("Retrieve password..."), this);
    connect(mUserName, &QComboBox::editTextChanged, this, &WOpenNetwork::onUsernameEditTextChanged);
    connect(mUserName, &QComboBox::currentIndexChanged, this, &WOpenNetwork::onUsernameCurrentIndexChanged);
    connect(mCreateUserLink, &WLinkButton::clicked, this, &WOpenNetwork::onCreateUserClicked);
    connect(mRetrievePasswordLink, &WLinkButton::clicked, this, &WOpenNetwork::onRetrievePasswordClicked);
    connect(mSavePassword, &QCheckBox::stateChanged, this, &WOpenNetwork::onSavePasswordStateChanged);

    auto *layout = new KDialogLayout(this);
    layout->addRow(tr("Username"), mUserName);
    layout->addRow(mCreateUserLink);
    layout->addSpacing(8);
    layout->addRow(mPasswordLabel, mPassword);
    layout->addRow(mRetrievePasswordLink);
    layout->addSpacing(8);
    layout->addRow(mSavePassword);
    layout->addRow(mKeychainNote);
    setMinimumWidth(400);

    setTitle(tr("Connection"));
    setSubTitle(tr("Enter your username and password"));
    setSideWidget(mAvatar);

    WTitleButton *options = addTitleButton(pngIcon(QStringLiteral(":/title/options")), tr("Options"));
    connect(options, &WTitleButton::clicked, this, &WOpenNetwork::onOptionsClicked);
    WTitleButton *quit = addTitleButton(pngIcon(QStringLiteral(":/title/quit")), tr("Quit"));
    connect(
        quit, &WTitleButton::clicked, this,
        [] {
            if (KActionList::aQuit)
                KActionList::aQuit->trigger();
            else
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WOpenNetwork::on_buttons_accepted, Qt::QueuedConnection);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WOpenNetwork::on_buttons_rejected);
    if (KNetwork *net = network()) {
        connect(net, &KNetwork::stateChanged, this, &WOpenNetwork::on_network_stateChanged);
        if (net->metaObject()->indexOfSignal("commandStepChanged(qint32)") >= 0)
            connect(net, SIGNAL(commandStepChanged(qint32)), this, SLOT(changeStep(qint32)));
    }

    mRetryTimer.setSingleShot(true);
    mRetryTimer.setInterval(kFirstRetryMs);
    connect(&mRetryTimer, &QTimer::timeout, this, &WOpenNetwork::on_buttons_accepted);
    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(kSignedInCloseDelayMs);
    connect(&mCloseTimer, &QTimer::timeout, this, &QWidget::close);
    mAvatarCommand = std::make_unique<KCmdGetAvatar>();
    connect(mAvatarCommand.get(), &KServerCommand::done, this, &WOpenNetwork::on_mCommand_done);
    mAvatarTimer.setSingleShot(true);
    mAvatarTimer.setInterval(kAvatarDelayMs);
    connect(&mAvatarTimer, &QTimer::timeout, this, &WOpenNetwork::callAvatar);

    callAvatar();

    {
        const QSignalBlocker blocker(mUserName);
        mUserName->addItems(savedNames);
        mUserName->setCurrentIndex(-1);
    }

    if (!defaultUser.isEmpty()) {
        mUserName->lineEdit()->setText(defaultUser);
        mUserName->lineEdit()->selectAll();
        setNameCompleterRow(int(savedNames.indexOf(defaultUser)));
        connect(mUserName->lineEdit(), &QLineEdit::returnPressed, this, &WOpenNetwork::on_buttons_accepted);
    }

    if (KNetwork *net = network()) {
        if (net->state() == KNetwork::Opening || net->state() == KNetwork::Closing)
            on_network_stateChanged();
    }
}

WOpenNetwork::~WOpenNetwork()
{
    if (sOpenNetwork == this)
        sOpenNetwork = nullptr;
    // Hiding the frame moves the focus, and the fields still report to a half-gone dialog.
    mUserName->removeEventFilter(this);
    disconnect(mUserName, nullptr, this, nullptr);
    disconnect(mUserName->lineEdit(), nullptr, this, nullptr);
    disconnect(mSavePassword, nullptr, this, nullptr);
    // An aborted download still says done(): nobody is left to hear it.
    mAvatarCommand->disconnect(this);
    mAvatarCommand.reset();
}

WOpenNetwork *WOpenNetwork::showDialog(bool autoSignIn, bool show, QWidget *parent)
{
    WOpenNetwork *dialog = sOpenNetwork ? sOpenNetwork : new WOpenNetwork(parent);
    dialog->stayOpen();
    dialog->activateWindow();
    dialog->raise();
    if (autoSignIn) {
        if (dialog->isLookingUpPassword()) {
            // The saved password is still on its way from the keychain.
            dialog->mAutoSignInWaiting = true;
            dialog->mShowUnlessOpening = true;
        } else {
            dialog->tryAutoSignIn();
            KNetwork *net = network();
            if (!net || net->state() != KNetwork::Opening)
                dialog->show();
        }
    }
    if (show) {
        dialog->show();
        const KMain *app = KMain::instance();
        if (!autoSignIn && app && app->isFirstRun())
            dialog->onCreateUserClicked();
    }
    return dialog;
}

void WOpenNetwork::stayOpen()
{
    // Signed out by the server within the seconds it shows "Connected": closing then would
    // take the program with it when there is no tray to live on in.
    if (!mCloseTimer.isActive())
        return;
    mCloseTimer.stop();
    deleteProgress();
    if (KNetwork *net = network())
        connect(net, &KNetwork::stateChanged, this, &WOpenNetwork::on_network_stateChanged, Qt::UniqueConnection);
}

void WOpenNetwork::finishAutoSignIn()
{
    if (!mAutoSignInWaiting)
        return;
    mAutoSignInWaiting = false;
    tryAutoSignIn();
    KNetwork *net = network();
    if (mShowUnlessOpening && (!net || net->state() != KNetwork::Opening))
        show();
    mShowUnlessOpening = false;
}

void WOpenNetwork::tryAutoSignIn()
{
    KNetwork *net = network();
    if (net && net->state() != KNetwork::Closed)
        return;
    if (!mUserName->currentText().isEmpty() && !mPassword->text().isEmpty())
        on_buttons_accepted();
}

void WOpenNetwork::startOpenNetwork(const QString &userName, const QString &password)
{
    mUserName->setEditText(userName);
    // The password given here replaces the saved one: a keychain answer still on its way
    // must neither stop it being saved nor overwrite it in the field.
    mLookupName = QString();
    mAutoSignInWaiting = false;
    mShowUnlessOpening = false;
    mPassword->setText(password);
    mSavePassword->setChecked(true);
    on_buttons_accepted();
}

void WOpenNetwork::setPasswordEnabled(bool enabled)
{
    mPassword->setEnabled(enabled);
    mPasswordLabel->setEnabled(enabled);
}

void WOpenNetwork::showKeychainNote(const QString &text, const QString &why)
{
    mKeychainNote->setText(text);
    mKeychainNote->setToolTip(why);
    mSavePassword->setToolTip(why.isEmpty() ? text : text + QLatin1Char('\n') + why);
    mKeychainNote->show();
}

void WOpenNetwork::loadUser()
{
    const QString name = mUserName->currentText();
    bool enable = true;
    const QString saved = name.isEmpty() ? QString() : QSettings().value(userKey(name)).toString();
    abandonLookup();
    mKeychainNote->hide();
    const QSignalBlocker blocker(mSavePassword);
    if (saved.isEmpty()) {
        if (mPasswordFromSettings) {
            mPassword->clear();
            mSavePassword->setChecked(false);
            mPasswordFromSettings = false;
        }
    } else if (saved.startsWith(kSaved)) {
        const QString legacy = saved.mid(kSaved.size());
        if (!legacy.isEmpty()) {
            // A password kept in clear by an older version moves to the keychain; the
            // settings keep only the mark, whether or not the keychain takes it.
            QSettings().setValue(userKey(name), kSaved);
            KSecretStore::instance()->saveSecret(name, legacy, this, [this, name](bool kept, const QString &why) {
                if (kept)
                    return;
                QSettings().setValue(userKey(name), kNotSaved);
                if (mUserName->currentText() == name)
                    showKeychainNote(tr("The saved password could not be moved to the system keychain and "
                                        "is no longer kept."),
                                     why);
            });
            mSavePassword->setChecked(true);
            mPassword->setText(legacy);
            mPasswordFromSettings = true;
            enable = false;
        } else {
            // The field stays empty and locked until the keychain answers.
            mPassword->clear();
            mSavePassword->setChecked(true);
            mPasswordFromSettings = true;
            enable = false;
            lookUpPassword(name);
        }
    } else {
        mSavePassword->setChecked(false);
        mPassword->clear();
        mPasswordFromSettings = false;
    }
    setPasswordEnabled(enable);
}

void WOpenNetwork::lookUpPassword(const QString &name)
{
    mLookupName = name;
    KSecretStore::instance()->lookupSecret(name, this,
                                           [this, name](const QString &secret, bool failed, const QString &why) {
                                               passwordLookedUp(name, secret, failed, why);
                                           });
}

void WOpenNetwork::abandonLookup()
{
    if (mLookupName.isNull())
        return;
    mLookupName = QString();
    // A sign-in that waited for this answer was asked for another name or password: it
    // does not run; a dialog that waited to be shown is shown.
    if (!mAutoSignInWaiting)
        return;
    mAutoSignInWaiting = false;
    if (mShowUnlessOpening) {
        mShowUnlessOpening = false;
        show();
    }
}

void WOpenNetwork::passwordLookedUp(const QString &name, const QString &secret, bool failed, const QString &why)
{
    // An answer for a name no longer in the field changes nothing.
    if (name != mLookupName || name != mUserName->currentText())
        return;
    mLookupName = QString();
    if (!secret.isEmpty()) {
        mPassword->setText(secret);
    } else {
        const QSignalBlocker blocker(mSavePassword);
        mSavePassword->setChecked(false);
        mPassword->clear();
        mPasswordFromSettings = false;
        setPasswordEnabled(true);
        if (failed)
            showKeychainNote(tr("The saved password could not be read: no system keychain answered."), why);
    }
    finishAutoSignIn();
}

void WOpenNetwork::saveUser()
{
    const QString name = mUserName->currentText();
    if (name.isEmpty())
        return;
    // The saved password has not come back from the keychain yet: nothing to change.
    if (name == mLookupName)
        return;
    QSettings settings;
    const QString password = mPassword->text();
    if (!mSavePassword->isChecked() || password.isEmpty()) {
        settings.setValue(userKey(name), kNotSaved);
        KSecretStore::instance()->removeSecret(name);
        return;
    }
    settings.setValue(userKey(name), kSaved);
    KSecretStore::instance()->saveSecret(name, password, this, [this, name](bool kept, const QString &why) {
        if (kept)
            return;
        QSettings().setValue(userKey(name), kNotSaved);
        if (mUserName->currentText() != name)
            return;
        const QSignalBlocker blocker(mSavePassword);
        mSavePassword->setChecked(false);
        mPasswordFromSettings = false;
        setPasswordEnabled(true);
        showKeychainNote(tr("The password was not saved: no system keychain answered."), why);
    });
}

void WOpenNetwork::on_buttons_accepted()
{
    // Until the keychain answers, the locked field is empty: signing in with it would be
    // refused, and a refused saved password is forgotten. Sign in once the answer is there.
    if (isLookingUpPassword()) {
        mAutoSignInWaiting = true;
        return;
    }
    saveUser();
    const QString name = mUserName->currentText();
    QSettings().setValue(kDefaultUserKey, name);
    if (sOpen) {
        sOpen(name, mPassword->text());
        return;
    }
    if (KNetwork *net = network())
        net->open(name, mPassword->text());
}

void WOpenNetwork::on_buttons_rejected()
{
    KNetwork *net = network();
    if (net && net->state() == KNetwork::Opening) {
        if (QPushButton *cancel = buttonBox()->button(QDialogButtonBox::Cancel))
            cancel->setEnabled(false);
        setProgressText(tr("Cancelling..."));
        if (sCancel)
            sCancel();
        else
            net->cancelOpen();
        return;
    }
    close();
}

void WOpenNetwork::changeStep(qint32 step)
{
    if (step == 2)
        setProgressText(tr("Reading shared folders..."));
}

void WOpenNetwork::on_network_stateChanged()
{
    KNetwork *net = network();
    if (!net)
        return;
    switch (net->state()) {
    case KNetwork::Opening:
        startProgress(net->commandStep() == 2 ? tr("Reading shared folders...") : tr("Connecting..."),
                      QDialogButtonBox::Cancel);
        return;
    case KNetwork::Closing: startProgress(tr("Disconnecting..."), QDialogButtonBox::NoButton); return;
    case KNetwork::Opened:
        disconnect(net, &KNetwork::stateChanged, this, &WOpenNetwork::on_network_stateChanged);
        finishProgress(tr("Connected"), QDialogButtonBox::Close);
        mCloseTimer.start();
        return;
    case KNetwork::Closed: break;
    default: return;
    }

    if (isInProgress())
        deleteProgress();
    const qint32 code = net->lastError();
    using E = EServerCommandError;
    const auto is = [code](E e) { return code == qint32(e); };
    if (!isVisible() && (is(E::DOES_NOT_RESPOND) || is(E::UNREACHABLE) || is(E::PATHMERE_FREE_NOT_AVAILABLE))) {
        mRetryTimer.setInterval(qMin(mRetryTimer.interval() * 2, kLongestRetryMs));
        mRetryTimer.start();
        return;
    }
    if (is(E::OK) || is(E::ABORTED)) {
        mUserName->setFocus();
    } else if (is(E::USER_NOT_FOUND) || is(E::USER_SUSPENDED) || is(E::USER_HAS_NOT_EMAIL) || is(E::TOO_MUCH_EMAILS)
               || is(E::NAME_ALREADY_EXISTS) || is(E::INVALID_NAME)) {
        WError::showCommandError(code, this, mUserName, true);
    } else if (is(E::WRONG_PASSWORD)) {
        WError::showCommandError(code, this, mPassword, true);
        mSavePassword->setChecked(false);
        setPasswordEnabled(true);
        mPassword->clear();
    } else if (is(E::EMAIL_NOT_VALIDATED)) {
        auto *error = new WError(code, net->lastErrorText(), this, nullptr, true);
        connect(error, &WError::newEmailWanted, this, &WOpenNetwork::onNewEmailWanted);
    } else {
        // The error's detail, such as the port that was taken, goes with the text.
        WError::showCommandError(code, net->lastErrorText(), this, nullptr, true);
    }
}

void WOpenNetwork::onUsernameEditTextChanged(const QString &)
{
    loadUser();
    mAvatarTimer.start();
}

void WOpenNetwork::onUsernameCurrentIndexChanged(int index)
{
    setNameCompleterRow(index);
    mUserName->lineEdit()->selectAll();
}

void WOpenNetwork::onSavePasswordStateChanged(int state)
{
    if (state != Qt::Unchecked || mPassword->isEnabled())
        return;
    mPassword->clear();
    setPasswordEnabled(true);
    mPasswordFromSettings = false;
    // A password that was still being read is forgotten all the same.
    abandonLookup();
    const QString name = mUserName->currentText();
    if (!name.isEmpty() && QSettings().contains(userKey(name)))
        saveUser();
}

void WOpenNetwork::callAvatar()
{
    const QString name = mUserName->currentText();
    if (name.isEmpty()) {
        // Drawn from its file at once; its bytes, whose encoding loads every image-format
        // plugin, only when something asks for them.
        mAvatar->setBuiltInMovie(
            KUser::defaultAvatarFile(GenderUnknown), [] { return KUser::defaultAvatar(GenderUnknown); },
            KCmdGetAvatar::avatarFormat());
        return;
    }
    // One request at a time; its end asks again when the name changed meanwhile.
    if (mAvatarCommand->isPending())
        return;
    mAvatarName = name;
    mAvatarCommand->startCommand(name);
}

void WOpenNetwork::on_mCommand_done()
{
    // Compared with the name asked for, not the one answered: an answer that names
    // someone else must not start the request over and over.
    if (mUserName->currentText().toLower() != mAvatarName.toLower()) {
        callAvatar();
        return;
    }
    const QByteArray data = mAvatarCommand->data();
    if (!data.isEmpty())
        mAvatar->setMovie(data, mAvatarCommand->format());
    else
        mAvatar->setMovie(KUser::defaultAvatar(static_cast<EUserGender>(mAvatarCommand->gender())),
                          KCmdGetAvatar::avatarFormat());
}

void WOpenNetwork::onCreateUserClicked()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("create_user"))));
}

void WOpenNetwork::onRetrievePasswordClicked()
{
    WRetrievePassword::showDialog(mUserName->currentText(), this);
}

void WOpenNetwork::onOptionsClicked()
{
    // Made over this dialog, on its network page; it deletes itself when closed.
    auto *options = new WOptionContainer(this);
    options->show();
}

void WOpenNetwork::onNewEmailWanted()
{
    KNetwork *net = network();
    WChangeValidationEmail::showDialog(mUserName->currentText(), net ? net->lastErrorText() : QString(), this);
}

void WOpenNetwork::closeEvent(QCloseEvent *event)
{
    // Signed in, the dialog in view hands over to the main window; a hidden one (signing
    // in at start-up) leaves it hidden until the user opens it.
    KNetwork *net = network();
    if (isVisible() && net && net->isOpened() && net->mainWindow())
        net->mainWindow()->show();
    WDialog::closeEvent(event);
}

bool WOpenNetwork::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mUserName && !mNameCompleterMade) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::InputMethod: makeNameCompleter(); break;
        default: break;
        }
    }
    return WDialog::eventFilter(watched, event);
}

void WOpenNetwork::makeNameCompleter()
{
    mNameCompleterMade = true;
    mUserName->removeEventFilter(this);
    // The completer an editable box makes for a line edit without one.
    auto *completer = new QCompleter(mUserName->model(), mUserName->lineEdit());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCompletionColumn(mUserName->modelColumn());
    const QPointer<QCompleter> standIn = mUserName->lineEdit()->completer();
    // It starts where the stand-in was told to be: the prefix the box gave it when a name
    // was picked from the list, and the row (a stand-in without a model keeps none).
    if (standIn)
        completer->setCompletionPrefix(standIn->completionPrefix());
    completer->setCurrentRow(mNameCompleterRow);
    // The box hands it to its line edit and answers its choices.
    mUserName->setCompleter(completer);
    delete standIn;
}

void WOpenNetwork::setNameCompleterRow(int row)
{
    mNameCompleterRow = row;
    if (!mNameCompleterMade)
        return;
    if (QCompleter *completer = mUserName->completer())
        completer->setCurrentRow(row);
}

void WOpenNetwork::showEvent(QShowEvent *event)
{
    mRetryTimer.stop();
    WDialog::showEvent(event);
}
