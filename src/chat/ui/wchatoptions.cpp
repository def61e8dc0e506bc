/*
 * Builds the settings page for chat sounds, blinking and smileys and writes the choices back
 * through the network's chat manager. The constructor fills the boxes from the stored settings;
 * after that the widgets hold the pending state, together with the paths of newly chosen sounds.
 * That state reaches the manager only in apply(), which connectToContainer() ties to the dialog
 * being accepted. Clearing histories and remembering the sound folder, by contrast, take effect at
 * once. The manager is held by a QPointer that turns null when it is destroyed, so its uses are
 * preceded by a test.
 */
#include "chat/ui/wchatoptions.h"

#include "chat/knetworkchat.h"
#include "core/kmainservices.h"
#include "core/pngpicture.h"
#include "core/ui/kmain.h"
#include "network/kcurrentnetwork.h"
#include "widgets/wgroupbox.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QString kSoundsPathKey = QStringLiteral("WChatOptions/soundsPath");

// Auto-default is off so that Enter in the surrounding dialog doesn't press one of these buttons.
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

// Callers test the result for null: soundsFolder() then falls back to home, and setChosenSound()
// skips remembering the folder.
QSettings *signedInSettings()
{
    return KCurrentNetwork::settings();
}
} // namespace

WChatOptions::WChatOptions(QWidget *parent)
    : QWidget(parent)
{
    if (KCurrentNetwork::isOpened())
        mManager = KCurrentNetwork::chat();
    // Without a manager the boxes show the defaults and nothing is written.
    const TChatSettings settings = mManager ? mManager->chatSettings() : TChatSettings();

    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);

    auto *all = new WGroupBox(tr("All Chats"), this);
    auto *allRow = new QHBoxLayout(all);
    mSmileys = new QCheckBox(tr("Display smileys"), all);
    mCustomSmileys = new QCheckBox(tr("Display custom smileys"), all);
    // emoticons has three levels: 0 shows no smileys, 1 shows smileys without custom ones, 2 shows
    // both. apply() folds the two boxes back into the same numbers.
    mSmileys->setChecked(settings.emoticons != 0);
    mCustomSmileys->setChecked(settings.emoticons == 2);
    mCustomSmileys->setEnabled(mSmileys->isChecked());
    connect(mSmileys, &QCheckBox::toggled, mCustomSmileys, &QWidget::setEnabled);
    allRow->addWidget(mSmileys);
    allRow->addWidget(mCustomSmileys);
    allRow->addStretch();
    mLayout->addWidget(all);

    // Builds one group and hands its widgets back through the pointer arguments, so the same code
    // fills the public and the private members.
    const auto chatGroup = [this](const QString &title, bool sound, bool blink, QCheckBox **soundBox,
                                  QCheckBox **blinkBox, QPushButton **play, QPushButton **choose, QPushButton **clear,
                                  const QString &clearText, QHBoxLayout **clearRow) {
        auto *group = new WGroupBox(title, this);
        auto *box = new QVBoxLayout(group);
        auto *soundRow = new QHBoxLayout;
        *soundBox = new QCheckBox(tr("Play a sound when a new message arrives"), group);
        (*soundBox)->setChecked(sound);
        *play = button(QString(), group);
        (*play)->setIcon(pngIcon(QStringLiteral(":/actions/play.png")));
        (*play)->setIconSize(QSize(20, 20));
        (*play)->setToolTip(tr("Play the file"));
        *choose = button(QStringLiteral("..."), group);
        (*choose)->setMaximumWidth(22);
        soundRow->addWidget(*soundBox);
        soundRow->addWidget(*play);
        soundRow->addWidget(*choose);
        soundRow->addStretch();
        box->addLayout(soundRow);
        *blinkBox = new QCheckBox(tr("Blink the window when a new message arrives"), group);
        (*blinkBox)->setChecked(blink);
        box->addWidget(*blinkBox);
        auto *row = new QHBoxLayout;
        *clear = button(clearText, group);
        row->addWidget(*clear);
        row->addStretch();
        box->addLayout(row);
        // Only the private group asks for its row, because the updating icon is inserted there
        // later.
        if (clearRow)
            *clearRow = row;
        // toggled fires only on a change, so the setEnabled calls below set the starting state.
        connect(*soundBox, &QCheckBox::toggled, *play, &QWidget::setEnabled);
        connect(*soundBox, &QCheckBox::toggled, *choose, &QWidget::setEnabled);
        (*play)->setEnabled(sound);
        (*choose)->setEnabled(sound);
        mLayout->addWidget(group);
    };

    chatGroup(tr("Public Chat"), settings.publicSoundAlert, settings.publicVisualAlert, &mPublicSound, &mPublicBlink,
              &mPublicPlay, &mPublicChoose, &mClearPublic, tr("Clear public history"), nullptr);
    mClearPublic->setEnabled(mManager && !mManager->isPublicHistoryEmpty());
    connect(mClearPublic, &QPushButton::clicked, this, [this] {
        if (mManager)
            mManager->clearPublicHistory();
        mClearPublic->setEnabled(false);
    });
    connect(mPublicPlay, &QPushButton::released, this, &WChatOptions::playPublicSoundAlert);
    connect(mPublicChoose, &QPushButton::released, this, &WChatOptions::choosePublicSoundAlertPath);

    chatGroup(tr("User Private Chat"), settings.privateSoundAlert, settings.privateVisualAlert, &mPrivateSound,
              &mPrivateBlink, &mPrivatePlay, &mPrivateChoose, &mClearPrivate, tr("Clear all user histories"),
              &mClearPrivateRow);
    mClearPrivate->setEnabled(false);
    connect(mClearPrivate, &QPushButton::clicked, this, [this] {
        if (mManager)
            mManager->clearAllPrivateHistories();
    });
    connect(mPrivatePlay, &QPushButton::released, this, &WChatOptions::playPrivateSoundAlert);
    connect(mPrivateChoose, &QPushButton::released, this, &WChatOptions::choosePrivateSoundAlertPath);
    mLayout->addStretch();

    if (mManager) {
        connect(mManager, &KNetworkChat::checkOfPrivateHistoriesStart, this, &WChatOptions::startPrivateUpdatingIcon);
        // Enabled exactly when the check found a private history.
        connect(mManager, &KNetworkChat::checkOfPrivateHistoriesEnd, this, [this](bool noPrivateHistory) {
            endPrivateUpdatingIcon();
            mClearPrivate->setEnabled(!noPrivateHistory);
        });
    }
}

WChatOptions::~WChatOptions() = default;

QString WChatOptions::optionTitle()
{
    return tr("Chat");
}

QIcon WChatOptions::optionIcon()
{
    return QIcon(pngPixmap(QStringLiteral(":/actions/sendmessage.png")));
}

QString WChatOptions::optionDescription()
{
    return tr("Modify your chat settings");
}

// Only accepted is connected, so rejecting the dialog leaves the stored settings as they were. An
// object that isn't a QDialog is ignored, and apply() must then be called some other way.
void WChatOptions::connectToContainer(QObject *dialog)
{
    if (auto *d = qobject_cast<QDialog *>(dialog))
        connect(d, &QDialog::accepted, this, &WChatOptions::apply);
}

// Makes the play button a square as high as the choose button's size hint: a hint 24 pixels high
// gives 24 by 24 at most.
void WChatOptions::updateSoundRow(QCheckBox *sound, QPushButton *play, QPushButton *choose)
{
    const int side = choose->sizeHint().height();
    play->setMaximumSize(side, side);
    play->resize(side, side);
    play->setEnabled(sound->isChecked());
    choose->setEnabled(sound->isChecked());
}

// Histories may have come or gone while the page was hidden, so the private clear button is
// decided anew at each show.
void WChatOptions::showEvent(QShowEvent *event)
{
    updateSoundRow(mPrivateSound, mPrivatePlay, mPrivateChoose);
    mClearPrivate->setEnabled(mManager && !mManager->arePrivateHistoriesEmpty());
    updateSoundRow(mPublicSound, mPublicPlay, mPublicChoose);
    QWidget::showEvent(event);
}

QString WChatOptions::soundsFolder() const
{
    QSettings *settings = signedInSettings();
    const QString folder = settings ? settings->value(kSoundsPathKey).toString() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QDir::homePath();
    return folder;
}

// An empty path, as from a cancelled file dialog, keeps the earlier choice. The sound is only
// noted here and copied by apply(), while its folder is stored right away: on Windows
// C:/Sounds/ding.wav is held with backslashes and C:/Sounds goes into the settings.
void WChatOptions::setChosenSound(bool privateKind, const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.isEmpty())
        return;
    (privateKind ? mPrivateSoundPath : mPublicSoundPath) = native;
    if (QSettings *settings = signedInSettings())
        settings->setValue(kSoundsPathKey, QFileInfo(native).absolutePath());
}

void WChatOptions::chooseSoundAlertPath(bool privateKind)
{
    const QString caption = privateKind ? tr("Select a file to be played when a private message arrives")
                                        : tr("Select a file to be played when a public message arrives");
    setChosenSound(privateKind, QFileDialog::getOpenFileName(this, caption, soundsFolder(), tr("Sound Files (*.wav)")));
}

void WChatOptions::choosePrivateSoundAlertPath()
{
    chooseSoundAlertPath(true);
}

void WChatOptions::choosePublicSoundAlertPath()
{
    chooseSoundAlertPath(false);
}

// A newly chosen file is played even before it is applied, so the user hears what accepting would
// install. Without a choice, or when the chosen file has vanished, the manager is asked to play
// its sound for that kind of chat.
void WChatOptions::playSoundAlert(bool privateKind)
{
    const QString chosen = privateKind ? mPrivateSoundPath : mPublicSoundPath;
    if (!chosen.isEmpty() && QFileInfo::exists(chosen)) {
        if (KMainServices *app = KMainServices::instance())
            app->playSoundFile(chosen);
        return;
    }
    if (mManager)
        mManager->playChatSound(privateKind ? CHAT_PRIVATE : CHAT_PUBLIC);
}

void WChatOptions::playPrivateSoundAlert()
{
    playSoundAlert(true);
}

void WChatOptions::playPublicSoundAlert()
{
    playSoundAlert(false);
}

// Creates the label on first use and reuses it for later checks, since endPrivateUpdatingIcon()
// only hides it and takes it out of the row.
void WChatOptions::startPrivateUpdatingIcon()
{
    if (!mUpdatingIcon) {
        mUpdatingIcon = new QLabel(this);
        if (auto *app = qobject_cast<KMain *>(KMainServices::instance())) {
            mUpdatingIcon->setMovie(app->updatingMovie());
        } else {
            // Without the application object (tools), a picture of its own.
            auto *movie = new QMovie(QStringLiteral(":/icons/updating_16x16.gif"), QByteArray(), mUpdatingIcon);
            mUpdatingIcon->setMovie(movie);
            movie->start();
        }
    }
    // indexOf() gives -1 for a widget outside the layout, so a second start doesn't insert the
    // icon twice. With the clear button at index 0 the icon goes to 1, ahead of the stretch.
    if (mClearPrivateRow->indexOf(mUpdatingIcon) < 0)
        mClearPrivateRow->insertWidget(mClearPrivateRow->indexOf(mClearPrivate) + 1, mUpdatingIcon);
    mUpdatingIcon->show();
}

void WChatOptions::endPrivateUpdatingIcon()
{
    if (!mUpdatingIcon)
        return;
    mClearPrivateRow->removeWidget(mUpdatingIcon);
    mUpdatingIcon->hide();
}

bool WChatOptions::copySound(const QString &from, const QString &to)
{
    // Written beside the old file and put in its place at once: a failed copy leaves the
    // old sound as it was.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        // An empty chunk before the end means that reading failed, and going on could loop
        // forever. A short write counts as a failure as well.
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

// Only newly chosen sounds are copied; an empty path leaves the manager's custom file alone. The
// settings object is built from scratch, so a field added to TChatSettings needs a line here, or
// saving resets it to its default.
void WChatOptions::apply()
{
    if (!mManager)
        return;
    if (!mPrivateSoundPath.isEmpty())
        copySound(mPrivateSoundPath, mManager->customSoundPath(CHAT_PRIVATE));
    if (!mPublicSoundPath.isEmpty())
        copySound(mPublicSoundPath, mManager->customSoundPath(CHAT_PUBLIC));
    TChatSettings s;
    // The smileys box wins: with it off the result is 0, even if the greyed custom box is still
    // checked.
    s.emoticons = !mSmileys->isChecked() ? 0 : mCustomSmileys->isChecked() ? 2 : 1;
    s.publicSoundAlert = mPublicSound->isChecked();
    s.publicVisualAlert = mPublicBlink->isChecked();
    s.privateSoundAlert = mPrivateSound->isChecked();
    s.privateVisualAlert = mPrivateBlink->isChecked();
    mManager->saveChatSettings(s);
}
