/*
 * Asks for an optional message and either a destination group or whether to block, then sends one
 * command that answers all the users at once. The command name given to the constructor decides
 * which form is built and is what sendAnswer() starts. Ok sends rather than closes: answerDone()
 * closes the dialog on success, gives the form back after a failure, and shows a closing text when
 * a user limit was met. mPending marks a command under way and keeps a second one from starting.
 */
#include "users/ui/wanswerinvitations.h"

#include "core/pngpicture.h"
#include "network/commands/kcmdobjects.h"
#include "users/kgroup.h"
#include "users/kquorl.h"
#include "users/kuser.h"
#include "users/kuserinviteme.h"
#include "users/ui/wgroupcombobox.h"
#include "widgets/werror.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Both the command sent to the server and the test for the accepting form.
const QString kAccept = QStringLiteral("AcceptUsers");
const int kMinimumHeight = 250;
// Wide enough for the whole subtitle beside the picture.
const int kMessageWidth = 260;

// A list of the derived pointers does not convert to a list of base pointers, though each pointer
// does, so they are copied one by one.
QList<KUser *> asUsers(const QList<KUserInviteMe *> &users)
{
    QList<KUser *> list;
    list.reserve(users.size());
    for (KUserInviteMe *user : users)
        list.append(user);
    return list;
}

// The community every one of the users asks to join (a join request names it among his
// groups), or null: several, none, or another for one of them.
KGroup *requestedCommunity(const QList<KUser *> &users)
{
    // Two users who both ask for A give A; one for A and one for B give null at the second. An
    // empty list gives null as well.
    KGroup *common = nullptr;
    for (KUser *user : users) {
        KGroup *asked = nullptr;
        if (user && user->isInviteMe()) {
            for (KGroup *group : user->groups()) {
                // Only quorls count, and other groups are passed over. The first is remembered,
                // and a second for the same user makes the request ambiguous.
                if (qobject_cast<KQuorl *>(group) && !asked)
                    asked = group;
                else if (qobject_cast<KQuorl *>(group))
                    return nullptr;
            }
        }
        if (!asked || (common && asked != common))
            return nullptr;
        common = asked;
    }
    return common;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

WAnswerInvitations::WAnswerInvitations(const QString &command, const QList<KUser *> &users, KGroup *group,
                                       QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
    , mCommand(command)
    , mGroup(group)
{
    // Users can go away while the dialog is open; users() leaves out the pointers that have become
    // null.
    for (KUser *user : users)
        mUsers.append(user);
    const bool several = users.size() >= 2;
    const bool accepting = command == kAccept;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(tr("Message (Optional)"), this));
    mMessageEdit = new QLineEdit(this);
    mMessageEdit->setMaxLength(MaxMessageLength);
    mMessageEdit->setMinimumWidth(kMessageWidth);
    layout->addWidget(mMessageEdit);

    // Only one of the two boxes is made, and sendAnswer() tests for each before reading it.
    if (accepting) {
        mGroupBox = new WGroupComboBox(GroupBoth, this);
        mGroupBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        if (group) {
            const int row = mGroupBox->findData(group->id(), Qt::UserRole, Qt::MatchExactly);
            if (row >= 0)
                mGroupBox->setCurrentIndex(row);
            // A group named by the caller is shown but cannot be changed.
            mGroupBox->setEnabled(false);
        } else if (KGroup *community = requestedCommunity(users)) {
            // Asked to join my community: it comes first, not the default group.
            const int row = mGroupBox->findData(community->id(), Qt::UserRole, Qt::MatchExactly);
            if (row >= 0)
                mGroupBox->setCurrentIndex(row);
        }
        // Covers a box without a current row. An empty box stays without one, and sendAnswer()
        // then reads group 0.
        if (mGroupBox->currentIndex() < 0 && mGroupBox->count() > 0)
            mGroupBox->setCurrentIndex(0);
        layout->addWidget(plainLabel(tr("Destination group"), this));
        layout->addWidget(mGroupBox);
    } else {
        mBlockBox = new QCheckBox(several ? tr("Block users") : tr("Block user"), this);
        mBlockBox->setChecked(false);
        layout->addWidget(mBlockBox);
    }
    layout->addStretch();

    setPixmap(pngPixmap(QStringLiteral(":/wdialog/answerinvitations")));
    if (accepting)
        setTitle(several ? tr("Accept invitations") : tr("Accept invitation"));
    else
        setTitle(several ? tr("Refuse invitations") : tr("Refuse invitation"));
    setSubTitle(tr("Join a message to your answer"));

    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WAnswerInvitations::sendAnswer);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumHeight(kMinimumHeight);
}

WAnswerInvitations *WAnswerInvitations::acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent)
{
    // The dialog is made to delete itself on closing, so the returned pointer is good only until
    // then.
    auto *dialog = new WAnswerInvitations(kAccept, users, group, parent);
    dialog->show();
    return dialog;
}

WAnswerInvitations *WAnswerInvitations::acceptUsers(const QList<KUserInviteMe *> &users, KGroup *group, QWidget *parent)
{
    return acceptUsers(asUsers(users), group, parent);
}

WAnswerInvitations *WAnswerInvitations::refuseUsers(const QList<KUser *> &users, QWidget *parent)
{
    auto *dialog = new WAnswerInvitations(QStringLiteral("RefuseUsers"), users, nullptr, parent);
    dialog->show();
    return dialog;
}

WAnswerInvitations *WAnswerInvitations::refuseUsers(const QList<KUserInviteMe *> &users, QWidget *parent)
{
    return refuseUsers(asUsers(users), parent);
}

QList<KUser *> WAnswerInvitations::users() const
{
    QList<KUser *> users;
    for (const QPointer<KUser> &user : mUsers) {
        if (user)
            users.append(user);
    }
    return users;
}

void WAnswerInvitations::sendAnswer()
{
    // A second Ok while an answer is under way would send it twice. answerDone() clears the
    // pointer, which allows another try after a failure.
    if (mPending)
        return;
    auto *command = new KCmdObjects(1);
    // A failure is shown over this dialog, which stays open to try again.
    command->setShowsFailure(false);
    // Both parameters go with either command: a refusal sends group 0, and an acceptance sends
    // "banish" as false.
    const int groupId = mGroupBox ? mGroupBox->currentData(Qt::UserRole).toInt() : 0;
    const QList<KUser *> answered = users();
    for (KUser *user : answered)
        command->addObject(user);
    connect(command, &KServerCommand::done, this, &WAnswerInvitations::answerDone);
    command->addParam(QStringLiteral("message"), mMessageEdit->text());
    command->addParam(QStringLiteral("group"), groupId);
    command->addParam(QStringLiteral("banish"), mBlockBox && mBlockBox->isChecked());
    startProgress(answered.size() >= 2 ? tr("Sending answers") : tr("Sending answer"), QDialogButtonBox::Cancel);
    // Set before the start, so that a command finishing at once is cleared by answerDone() and not
    // recorded afterwards as still under way.
    mPending = command;
    command->startCommand(mCommand);
}

void WAnswerInvitations::answerDone()
{
    // The command is taken from the signal, so this does nothing when called directly.
    auto *command = qobject_cast<KCmdObjects *>(sender());
    if (!command)
        return;
    mPending = nullptr;
    const EServerCommandError status = command->status();
    // An aborted command has no result to show, so the dialog is left as it is.
    if (status == EServerCommandError::ABORTED)
        return;
    if (status != EServerCommandError::OK) {
        // Takes the progress away before the error appears, so the form is there for another try
        // with its message and choice kept.
        deleteProgress();
        WError::showCommandError(qint32(status), this);
        return;
    }
    // The command as a whole succeeded, yet single users can carry errors. My own limit is a plain
    // flag, while the users at theirs are counted.
    bool meAtLimit = false;
    int himAtLimit = 0;
    const QMap<KObject *, QString> errors = command->errors();
    for (auto it = errors.cbegin(); it != errors.cend(); ++it) {
        if (it.value() == QLatin1String("MAX_ME")) {
            meAtLimit = true;
        } else if (it.value() == QLatin1String("MAX_HIM") && command->objects().contains(it.key())
                   && it.key()->kind() == KObject::USER) {
            // Only objects the command still holds: one the answer replaced is gone.
            ++himAtLimit;
            // The test of the kind above makes this cast valid, and isInviteMe() does the same for
            // the next one.
            auto *user = static_cast<KUser *>(it.key());
            if (user->isInviteMe())
                static_cast<KUserInviteMe *>(user)->setLimitReached(true);
        }
    }
    if (!meAtLimit && himAtLimit == 0) {
        stopProgress();
        accept();
        return;
    }
    // Counts the users the dialog was opened for, not those at their limit: one of three at the
    // limit gives the "At least one user" text. The form is not offered again, only Close.
    finishProgress(limitText(meAtLimit, mUsers.size() == 1), QDialogButtonBox::Close);
}

QString WAnswerInvitations::limitText(bool myLimit, bool oneUser)
{
    // My limit comes first: when both kinds were met, only this text is shown.
    if (myLimit)
        return tr("You have reached your user limit. You cannot have any more user.");
    if (oneUser)
        return tr("This user has reached his/her user limit. He/She cannot have any more user.");
    return tr("At least one user has reached his/her user limit. He/She cannot have any more user.");
}
