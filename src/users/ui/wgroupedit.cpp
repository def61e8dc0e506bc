/*
 * Builds the pages of the dialog, checks what was typed and sends it to the server in up to two
 * steps. acceptGroup starts the group command, and cmdGroupDone applies its answer and, if a new
 * picture was chosen, starts the avatar command, whose end in avatarDone closes the dialog. The
 * picture has to come second because a new group has no id before the first answer. mGroupId tells
 * creating (-1) from changing, and mNewAvatar holds the chosen picture in between.
 */
#include "users/ui/wgroupedit.h"

#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/kuser.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// The values follow the order of the addPage calls in the constructor, as setCurrentIndex gets
// them to bring up the page that holds a refused field.
enum EEditPage {
    EditPageMain = 0,
    EditPageInvitations = 1
};

const int kEditDescriptionLines = 10;

// A word-wrapped explanation, drawn greyed.
QLabel *editNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setEnabled(false);
    return label;
}

KGroupList *editGroupList()
{
    return KCurrentNetwork::groups();
}

// The wait cursor for as long as a picture is read.
struct EditWaitCursor
{
    // Qt stacks override cursors, so each set needs its own restore. Leaving that to the
    // destructor covers the early returns of setAvatar as well.
    EditWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~EditWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// Only the id of the group is kept, not its pointer: acceptGroup and cmdGroupDone look the group
// up again, since it may be gone by then. The picture, tags, description and privacy widgets are
// made for a community alone and stay null for a category.
WGroupEdit::WGroupEdit(EGroupType type, KGroup *group, QWidget *parent)
    : WTabDialog(parent)
    , mGroupId(group ? group->id() : -1)
    , mType(type)
{
    const bool quorl = type == GroupQuorl;
    const QString kind = quorl ? tr("community") : tr("category");
    // Null for a category and for a community still to be made, so the tests of it below mean "an
    // existing community".
    auto *edited = qobject_cast<KQuorl *>(group);

    mNameEdit = new QLineEdit(this);
    mNameEdit->setMaxLength(MaxNameLength);
    if (group) {
        mNameEdit->setText(group->name());
        mNameEdit->setEnabled(group->isRenamable());
    }
    mNameLabel = new QLabel(quorl ? tr("Community name:") : tr("Category name:"), this);
    mNameLabel->setEnabled(mNameEdit->isEnabled());

    if (quorl) {
        mPicture = new WLabelMovie(3, this);
        mPicture->setFixedSize(KCmdPutAvatar::avatarSize());
        // The picture can be chosen for a new community or for one of mine; that of someone else's
        // community is only shown.
        mPicture->setReadOnly(!(edited == nullptr || edited->isMine()));
        connect(mPicture, &WLabelMovie::clicked, mPicture, &WLabelMovie::browse);
        connect(mPicture, &WLabelMovie::fileDropped, this, qOverload<const QString &>(&WGroupEdit::setAvatar));
        connect(mPicture, &WLabelMovie::imageDropped, this, qOverload<const QImage &>(&WGroupEdit::setAvatar));
        if (edited) {
            // The picture may change while the dialog is open; updateAvatarFromSender then shows
            // the new one unless another was chosen here.
            connect(edited, &KObject::avatarDataChanged, this, &WGroupEdit::updateAvatarFromSender);
            mPicture->setMovie(edited->avatarData(), QByteArray());
        } else {
            mPicture->setMovie(KQuorl::defaultAvatar(), QByteArrayLiteral("png"));
        }
        mDescriptionEdit = new QPlainTextEdit(this);
        mDescriptionEdit->setTabChangesFocus(true);
        // At most ten lines high: with a line spacing of 15 pixels, that is 150.
        mDescriptionEdit->setMaximumHeight(mDescriptionEdit->fontMetrics().lineSpacing() * kEditDescriptionLines);
        mTagsEdit = new QLineEdit(this);
        mPrivateBox = new QCheckBox(tr("Private community"), this);
        if (edited) {
            mDescriptionEdit->setPlainText(edited->description());
            mTagsEdit->setText(edited->tags());
            mPrivateBox->setChecked(edited->isExDirectory());
        }
    }

    mPasswordEdit = new QLineEdit(this);
    mPasswordEdit->setMaxLength(MaxPasswordLength);
    mPasswordEdit->setEchoMode(QLineEdit::Password);
    if (group)
        mPasswordEdit->setText(group->password());

    // Main: the name, and what a community is.
    auto *main = new QWidget(this);
    auto *mainLayout = new QVBoxLayout(main);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(mNameLabel);
    nameRow->addWidget(mNameEdit);
    mainLayout->addLayout(nameRow);
    if (quorl) {
        auto *about = editNote(
            tr("A community lets your contacts share files together: whoever joins it can share with all of its "
               "members.<br><br>Its members trust you, its creator, to choose whom they share with: a member you "
               "remove loses all his contacts within the community.<br><br>For example, when Nadia and Tomas both "
               "join your community \"Hikers\", they can chat and share files as if they had invited each other."),
            main);
        mainLayout->addWidget(about);
        mainLayout->addSpacing(16);
        mainLayout->addWidget(mPrivateBox);
        mainLayout->addWidget(editNote(
            tr("Private communities cannot receive invitations of people who don't know their exact names."), main));
    }
    mainLayout->addStretch();
    // A name that can't be changed is disabled and could not take the focus.
    if (mNameEdit->isEnabled())
        main->setFocusProxy(mNameEdit);
    addPage(main, pngIcon(QStringLiteral(":/icons/group")), tr("Main"));

    // Invitations: the pass that accepts an invitation at once.
    auto *invitations = new QWidget(this);
    auto *invitationsLayout = new QVBoxLayout(invitations);
    auto *passRow = new QHBoxLayout;
    passRow->addWidget(new QLabel(tr("Invitation pass:"), invitations));
    passRow->addWidget(mPasswordEdit);
    invitationsLayout->addLayout(passRow);
    invitationsLayout->addWidget(editNote(
        tr("If you add an invitation pass, you will automatically accept invitations which include this "
           "text.<br><br>For example: If you choose <b>welcome</b> as the invitation pass, when you receive an "
           "invitation with the text <b>welcome</b>, ${PRODUCTNAME} will automatically accept this invitation and "
           "put it in your %1.")
            .arg(kind),
        invitations));
    invitationsLayout->addStretch();
    invitations->setFocusProxy(mPasswordEdit);
    addPage(invitations, KUser::userIcon(64, 8, GenderUnknown), tr("Invitations"));

    if (quorl) {
        auto *custom = new QWidget(this);
        auto *customLayout = new QVBoxLayout(custom);
        auto *top = new QHBoxLayout;
        QLabel *help = editNote(tr("You can add information about your community. It will be easier for people to "
                                   "find your community if you add tags and a description."),
                                custom);
        help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        top->addWidget(help, 0, Qt::AlignTop);
        top->addStretch();
        top->addWidget(mPicture, 0, Qt::AlignTop);
        customLayout->addLayout(top);
        customLayout->addSpacing(32);
        auto *form = new QFormLayout;
        form->addRow(tr("Tags:"), mTagsEdit);
        form->addRow(tr("Description:"), mDescriptionEdit);
        customLayout->addLayout(form);
        custom->setFocusProxy(mTagsEdit);
        addPage(custom, pngIcon(QStringLiteral(":/actions/customize")), tr("Customization"));
    }

    if (group)
        setTitle((quorl ? tr("Community: %1") : tr("Category: %1")).arg(group->name()));
    else
        setTitle(tr("New %1").arg(kind));
    setSubTitle(tr("Describe your %1").arg(kind));
    setMinimumSize(450, 400);

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WGroupEdit::acceptGroup);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The answers come back through these signals, after acceptGroup or cmdGroupDone has returned.
    connect(&mGroupCommand, &KServerCommand::done, this, &WGroupEdit::cmdGroupDone);
    connect(&mAvatarCommand, &KServerCommand::done, this, &WGroupEdit::avatarDone);
}

WGroupEdit::~WGroupEdit()
{
    // A command abandoned with its dialog must not come back to it.
    disconnect(&mGroupCommand, nullptr, this, nullptr);
    disconnect(&mAvatarCommand, nullptr, this, nullptr);
    // Aborting comes after both disconnects: a done signal sent from here would otherwise run
    // cmdGroupDone or avatarDone on a dialog that is being destroyed.
    mGroupCommand.abort(false);
    mAvatarCommand.abort(false);
}

WGroupEdit *WGroupEdit::createGroup(QWidget *parent)
{
    auto *dialog = new WGroupEdit(GroupPlain, nullptr, parent);
    dialog->show();
    return dialog;
}

WGroupEdit *WGroupEdit::createQuorl(QWidget *parent)
{
    auto *dialog = new WGroupEdit(GroupQuorl, nullptr, parent);
    dialog->show();
    return dialog;
}

// The kind is taken from the group itself. Like the two methods above, this shows the dialog and
// returns at once, without waiting for an answer; a null group gives no dialog.
WGroupEdit *WGroupEdit::editGroup(KGroup *group, QWidget *parent)
{
    if (!group)
        return nullptr;
    auto *dialog = new WGroupEdit(group->groupType(), group, parent);
    dialog->show();
    return dialog;
}

QString WGroupEdit::typeName(EGroupType type)
{
    return type == GroupQuorl ? QStringLiteral("QUORL") : QStringLiteral("CATEGORY");
}

// Blanks are made one before the signs are removed, so a sign that stood between two blanks leaves
// both: " rock,  jazz & live_set" becomes "rock, jazz & live_set" and then "rock jazz  live_set",
// with two blanks after "jazz".
QString WGroupEdit::cleanTags(const QString &tags)
{
    const QString simplified = tags.simplified();
    QString result;
    result.reserve(simplified.size());
    for (const QChar ch : simplified) {
        if (ch.isLetterOrNumber() || ch == u'_' || ch == u' ')
            result.append(ch);
    }
    return result;
}

// Checks the fields in the order of the pages and stops at the first problem, bringing up its
// page, so nothing is sent until both are accepted. The dialog stays open while the command runs;
// cmdGroupDone decides what follows.
void WGroupEdit::acceptGroup()
{
    // A second OK while the command runs must not reset it or send it twice.
    if (mGroupCommand.isPending())
        return;
    QString name = mNameEdit->text();
    // A name that can't be changed is sent as it stands, neither trimmed nor checked.
    if (mNameEdit->isEnabled()) {
        name = name.trimmed();
        KGroupList *groups = editGroupList();
        const QString problem = KGroup::checkName(name, groups ? groups->groupById(mGroupId) : nullptr);
        if (!problem.isEmpty()) {
            setCurrentIndex(EditPageMain);
            WError::showError(tr("Invalid name"), problem, this, mNameEdit, true);
            return;
        }
    }
    const QString password = mPasswordEdit->text();
    // An empty pass is allowed and means that there is none, so only a typed one is checked.
    if (!password.isEmpty()) {
        const QString problem = KGroup::checkPassword(password);
        if (!problem.isEmpty()) {
            setCurrentIndex(EditPageInvitations);
            WError::showError(tr("Invalid password"), problem, this, mPasswordEdit, true);
            return;
        }
    }

    // The same command object serves each attempt, so the parameters of a refused one are cleared
    // before new ones are added.
    mGroupCommand.reset();
    mGroupCommand.addParam(QStringLiteral("name"), name);
    mGroupCommand.addParam(QStringLiteral("password"), password);
    // These fields are null for a category and must not be touched then.
    if (mType == GroupQuorl) {
        mGroupCommand.addParam(QStringLiteral("tags"), cleanTags(mTagsEdit->text()));
        mGroupCommand.addParam(QStringLiteral("description"), mDescriptionEdit->toPlainText().trimmed());
        mGroupCommand.addParam(QStringLiteral("exdirectory"), mPrivateBox->isChecked());
    }
    const bool quorl = mType == GroupQuorl;
    if (mGroupId < 0) {
        startProgress(quorl ? tr("Creating community...") : tr("Creating category..."), QDialogButtonBox::Cancel);
        mGroupCommand.addParam(QStringLiteral("type"), typeName(mType));
        mGroupCommand.startCommand(QStringLiteral("CreateGroup"));
    } else {
        startProgress(quorl ? tr("Updating community...") : tr("Updating category..."), QDialogButtonBox::Cancel);
        mGroupCommand.addParam(QStringLiteral("id"), QString::number(mGroupId));
        mGroupCommand.startCommand(QStringLiteral("ModifyGroup"));
    }
}

// On an error the progress display goes and the dialog stays, with its fields as typed, for
// another try. An abort does the same without a message.
void WGroupEdit::cmdGroupDone()
{
    const EServerCommandError status = mGroupCommand.status();
    if (status != EServerCommandError::OK) {
        deleteProgress();
        if (status == EServerCommandError::ABORTED)
            return;
        setCurrentIndex(EditPageMain);
        WError::showCommandError(qint32(status), this, mNameEdit, true);
        return;
    }
    const qint32 created = mGroupCommand.answerElement(QStringLiteral("idcreated")).text().toInt();
    // The answer is applied before the lookup, so that a group just created can be found in the
    // list.
    mGroupCommand.updateObjectsFromXml();
    KGroupList *groups = editGroupList();
    // A missing "idcreated" reads as 0 and means a change: 57 looks up group 57, while 0 with
    // mGroupId 12 looks up group 12.
    KGroup *group = groups ? groups->groupById(created != 0 ? created : mGroupId) : nullptr;
    if (group) {
        if (created > 0)
            emit groupCreated(group);
        if (!mNewAvatar.isEmpty()) {
            // The dialog closes once the picture is sent.
            mAvatarCommand.putAvatar(group, mNewAvatar);
            return;
        }
    }
    // Reached when there is no new picture to send, or no group in the list to send it for.
    accept();
}

// Closes the dialog whatever became of the picture. After a creation mGroupId is still -1, so
// another OK in a dialog left open would create a second group. The error is shown over the parent
// because this dialog is about to go.
void WGroupEdit::avatarDone()
{
    const EServerCommandError status = mAvatarCommand.status();
    // The group is made or changed; a refused picture is told before the dialog goes.
    if (status != EServerCommandError::OK && status != EServerCommandError::ABORTED)
        WError::showCommandError(qint32(status), parentWidget());
    accept();
}

void WGroupEdit::setAvatar(const QString &fileName)
{
    EditWaitCursor wait;
    QFile file(fileName);
    // A huge file is no picture for a community: it is not read at all.
    if (file.size() > KCmdPutAvatar::MaxSourceBytes || !file.open(QIODevice::ReadOnly))
        return;
    setNewAvatar(file.read(KCmdPutAvatar::MaxSourceBytes));
}

// The image is encoded as PNG in memory, so a dropped image and a file both reach setNewAvatar as
// bytes. A null image leaves them empty, and the picture stays as it was.
void WGroupEdit::setAvatar(const QImage &image)
{
    EditWaitCursor wait;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly))
        image.save(&buffer, "png");
    setNewAvatar(bytes);
}

// Only remembers and shows the picture; it is sent by cmdGroupDone. Empty bytes are ignored, so a
// failed read does not wipe out an earlier choice.
void WGroupEdit::setNewAvatar(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !mPicture)
        return;
    mNewAvatar = bytes;
    mPicture->setMovie(bytes, QByteArray());
}

// Works only as a slot: called directly, it has no sender and does nothing. A picture chosen here
// wins over one that arrives from outside, which would otherwise hide what is about to be sent.
void WGroupEdit::updateAvatarFromSender()
{
    auto *object = qobject_cast<KObject *>(sender());
    if (object && mNewAvatar.isEmpty() && mPicture)
        mPicture->setMovie(object->avatarData(), QByteArray());
}
