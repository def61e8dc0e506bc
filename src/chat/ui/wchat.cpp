/*
 * Shows one chat at a time as a page with a message view, an input and a tool bar. setPath finds
 * the chat for a path and switchTo binds the page to it: the old connections are dropped, then
 * history, draft, bell and status are loaded from the new chat. Typed text goes to the chat's
 * draft and drives a timer that sends writing notices; sendMessage stores, shows and sends the
 * text. Clicked links are sorted by scheme into chat actions, item paths and others. mChat is null
 * before the first chat and after its user goes, so most slots test it first.
 */
#include "chat/ui/wchat.h"

#include "chat/kchatmessage.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchattextedit.h"
#include "chat/ui/wchattextinput.h"
#include "chat/ui/wcheckboxaction.h"
#include "core/klinkopener.h"
#include "core/kmainservices.h"
#include "core/kobject.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/ui/winviteuser.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwarning.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
const QString kSplitterKey = QStringLiteral("WChatQSplitter");

KNetwork *currentNetwork()
{
    return KMainServices::currentNetwork();
}

QSettings *userSettings()
{
    return KCurrentNetwork::settings();
}
} // namespace

WChat::WChat(QWidget *parent)
    : WPageTab(parent)
    , mForceOfflineAction(new WCheckBoxAction(tr("Force the messages to be sent to offline users"), this))
    , mBellAction(new QAction(pngIcon(QStringLiteral(":/actions/bell.png")), tr("Bell"), this))
    , mDeleteHistoryAction(
          new QAction(pngIcon(QStringLiteral(":/actions/removehistory.png")), tr("Delete history"), this))
    , mToolBar(new WToolBar(this))
    , mMakeMeTurnAction(new QAction(pngIcon(QStringLiteral(":/actions/makemeturn")), tr("Recommend me"), this))
    , mWarning(new WWarning)
    , mView(new WChatTextEdit(true))
    , mSplitter(new QSplitter(Qt::Vertical))
    , mInput(new WChatTextInput)
{
    // The interval limits writing notices to one in three seconds, however fast the user types.
    // Being single shot, the timer goes on only if writingTimerTimeout starts it again.
    mWritingTimer.setInterval(3000);
    mWritingTimer.setSingleShot(true);
    connect(&mWritingTimer, &QTimer::timeout, this, &WChat::writingTimerTimeout);

    auto *layout = new QVBoxLayout(this);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mWarning->hide();
    connect(mView, &QTextBrowser::anchorClicked, this, &WChat::linkClicked);

    auto *frame = new QFrame;
    frame->setFrameStyle(QFrame::StyledPanel);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(3, 3, 3, 3);
    frameLayout->setSpacing(3);
    frameLayout->addWidget(mWarning);
    frameLayout->addWidget(mView);

    connect(mBellAction, &QAction::triggered, this, &WChat::sendBell);
    mInput->addToolAction(mBellAction);
    connect(mInput, qOverload<const QString &>(&WChatTextInput::textChanged), this, &WChat::notifyWritingMessage);
    connect(mInput, &WChatTextInput::accepted, this, &WChat::sendMessage);

    mSplitter->setChildrenCollapsible(false);
    mSplitter->addWidget(frame);
    mSplitter->addWidget(mInput);
    // The layout's usual margins are moved to the splitter, so the tool bar reaches the edges of
    // the page while the view and input keep their distance.
    mSplitter->setContentsMargins(margins);
    mSplitter->setStretchFactor(0, 1);
    // Asks for an input sixteen text lines high, 240 pixels at a line spacing of 15. The view has
    // the stretch factor and takes the room gained when the page grows.
    mSplitter->setSizes({0, 16 * fontMetrics().lineSpacing()});
    connect(mSplitter, &QSplitter::splitterMoved, this, &WChat::saveSplitter);

    mDeleteHistoryAction->setToolTip(tr("Delete history"));
    mDeleteHistoryAction->setEnabled(false);
    connect(mDeleteHistoryAction, &QAction::triggered, this, &WChat::deleteHistory);
    connect(mMakeMeTurnAction, &QAction::triggered, this, &WChat::makeMeTurn);
    mToolBar->addAction(mDeleteHistoryAction);
    mToolBar->addAction(mMakeMeTurnAction);
    mToolBar->addSpace();
    mToolBar->addAction(mForceOfflineAction);

    layout->addWidget(mToolBar);
    layout->addWidget(mSplitter);
    // Comes after both widgets are in the splitter, so that a saved state can replace the sizes
    // set above.
    restoreSplitter();

    setFocusProxy(mInput);
    // The filter lets the page notice when the input is shown, hidden or activated; see
    // eventFilter.
    mInput->installEventFilter(this);
}

WChat::~WChat()
{
    // The chat can outlive the page, and its signals must not reach a page that is being taken
    // apart.
    disconnectChat();
}

QCheckBox *WChat::forceOfflineBox() const
{
    // The toolbar makes the widget for the action, so the box has to be looked up there; the
    // result is null if that widget is no check box.
    return qobject_cast<QCheckBox *>(mToolBar->widgetForAction(mForceOfflineAction));
}

void WChat::restoreSplitter()
{
    if (QSettings *settings = userSettings()) {
        const QByteArray state = settings->value(kSplitterKey).toByteArray();
        if (!state.isEmpty())
            mSplitter->restoreState(state);
    }
}

void WChat::saveSplitter()
{
    // Without a chat there is no user whose settings would keep it.
    if (!mChat)
        return;
    if (QSettings *settings = userSettings())
        settings->setValue(kSplitterKey, mSplitter->saveState());
}

void WChat::setPath(const QString &path, const QVariant &argument)
{
    Q_UNUSED(argument)
    if (!path.startsWith(QLatin1String("chat://")))
        return;
    // A path that leads to no object, or to one without a chat, leaves the page on the chat it
    // shows.
    KObject *object = KCurrentNetwork::objectFromPath(path);
    if (!object)
        return;
    KChat *chat = nullptr;
    QString audience;
    QString tip;
    switch (object->kind()) {
    case KObject::GROUP:
        if (auto *group = qobject_cast<KGroup *>(object)) {
            chat = group->chat();
            audience = tr("for %1").arg(group->title());
            tip = tr("\"Recommend me\" sends a message to all the contacts of \"%1\" asking them to tell "
                     "their contacts to invite you")
                      .arg(group->title());
        }
        break;
    case KObject::USER: {
        auto *user = qobject_cast<KUser *>(object);
        if (user && user->isAccepted()) {
            chat = static_cast<KUserAccepted *>(user)->chat();
            tip = tr("\"Recommend me\" sends a message to %1 asking them to tell their contacts to invite you")
                      .arg(user->title());
        }
        break;
    }
    case KObject::USERSET: {
        KNetworkChat *manager = KCurrentNetwork::chat();
        chat = manager ? manager->publicChat() : nullptr;
        tip = tr("\"Recommend me\" sends a message to all the connected contacts asking them to tell their "
                 "contacts to invite you");
        break;
    }
    default: break;
    }
    // Asking for the chat already shown must not reload it, which would clear the view and set the
    // input back to the draft.
    if (!chat || chat == mChat)
        return;
    switchTo(chat, audience, tip);
}

void WChat::disconnectChat()
{
    for (const QMetaObject::Connection &c : std::as_const(mChatConnections))
        disconnect(c);
    mChatConnections.clear();
}

void WChat::switchTo(KChat *chat, const QString &audience, const QString &makeMeTurnTip)
{
    disconnectChat();
    // mChat changes before the input is filled below: notifyWritingMessage stores the text in
    // mChat, and would otherwise write the new chat's draft into the old chat.
    mChat = chat;
    // The handles are kept so that disconnectChat can cut exactly these links and leave the page's
    // own connections alone. The user's removal and the chat's destruction both lead to
    // managerDeleted; whichever comes first cuts the other.
    mChatConnections = {
        connect(chat, &KChat::historyDeleted, this, &WChat::deleteHistory),
        connect(chat, &KChat::messageReceived, this, &WChat::addMessage),
        connect(chat, &KChat::canBellChanged, this, &WChat::updateBell),
        connect(chat, &KChat::writingMessage, this, &WChat::updateChat),
        connect(chat, &KChat::userModified, this, &WChat::updateChat),
        connect(chat, &KChat::userAboutToBeDeleted, this, &WChat::managerDeleted),
        connect(chat, &KChat::newUserAdded, this, &WChat::onUserConnection),
        connect(chat, &KChat::appMessageReceived, this,
                [this](KChat *c, KChatMessage *message, ECHATSTEP, qint32) { addMessage(c, message); }),
        connect(chat, &QObject::destroyed, this, &WChat::managerDeleted),
    };
    mView->setAudienceLabel(audience);
    loadHistory();
    mInput->setDraftHtml(chat->draftHtml());
    // A restored draft counts as text being written, so the notices start without waiting for a
    // key.
    if (!mInput->toPlainText().isEmpty() && !mWritingTimer.isActive())
        mWritingTimer.start();
    // The box keeps its state from chat to chat; a chat's flag follows the box's toggles.
    if (chat->type() == CHAT_PUBLIC) {
        // This connection joins the others in mChatConnections; without that, the box would go on
        // calling sendToOffline after a change to another chat, once more for each visit to a
        // public chat.
        if (QCheckBox *box = forceOfflineBox())
            mChatConnections << connect(box, &QCheckBox::toggled, this, &WChat::sendToOffline);
        mForceOfflineAction->setVisible(true);
    } else {
        mForceOfflineAction->setVisible(false);
    }
    mMakeMeTurnAction->setToolTip(makeMeTurnTip);
    updateBell();
    updateChat();
    // Comes last, when the messages are in the view.
    chat->setUnreadMessages(false);
}

void WChat::loadHistory()
{
    if (!mChat)
        return;
    bool older = false;
    // The records belong to this method and are deleted at its end, after the view has inserted
    // them. The flag older tells whether there is more than these, and so whether the link is
    // needed.
    const QList<KChatMessage *> records = mChat->lastMessages(&older);
    mView->clearMessages();
    if (older) {
        // The link goes in before the records, which places it at the top. Clicking it comes back
        // through linkClicked and chatLink to loadCompleteHistory.
        QTextCursor cursor(mView->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertHtml(
            QStringLiteral("<p align=\"right\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                           "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:%1pt;\">"
                           "<a href=\"chat://localhost/%2\">")
                .arg(12)
                .arg(QStringLiteral("readcompletehistory"))
            + tr("Load full history") + QLatin1String("</a></p><hr />"));
        // Opens a left-aligned paragraph, so what follows does not take over the right alignment
        // of the link.
        cursor.insertHtml(QStringLiteral("<p align=\"left\"></p>"));
    }
    mView->insertHistory(records);
    mDeleteHistoryAction->setEnabled(!records.isEmpty());
    qDeleteAll(records);
}

void WChat::loadCompleteHistory()
{
    if (!mChat)
        return;
    const QList<KChatMessage *> records = mChat->completeHistory();
    // The full list contains the messages already shown, so the view is emptied first to avoid
    // doubles.
    mView->clearMessages();
    mView->enqueueMessages(records, true);
    qDeleteAll(records);
}

QList<KUser *> WChat::recipientUsers() const
{
    QList<KUser *> users;
    if (mChat) {
        for (KUserAccepted *user : mChat->recipients())
            users << user;
    }
    return users;
}

void WChat::sendMessage()
{
    if (!mChat)
        return;
    KNetwork *network = currentNetwork();
    KNetworkChat *manager = KCurrentNetwork::chat();
    if (!manager)
        return;
    // The unique_ptr frees the message on the early return below; after that, release() hands it
    // to the manager.
    std::unique_ptr<KChatMessage> message(KChatMessage::createOutgoing(network, recipientUsers(), mInput->toHtml()));
    // Refused before anything is stored or sent; the input keeps the text.
    if (message->html().size() > MaxHtmlLength) {
        WError::showError(tr("Send"), tr("The message is too long."), this, mInput->edit());
        return;
    }
    // The timer stops and mWriting is reset before the stop notice goes out, so no late timeout
    // can announce writing again.
    mWritingTimer.stop();
    mWriting = false;
    mChat->sendWriting(false);
    // History and view must read the message before release() gives it away; it may not be touched
    // afterwards.
    mChat->appendToHistory(*message);
    mView->addMessage(message.get());
    mView->addMessage(nullptr);
    mDeleteHistoryAction->setEnabled(true);
    // Group chats are sent as ChatPrivateText too: the public kind is for the chat of type
    // CHAT_PUBLIC alone.
    manager->sendMessage(message.release(), mChat->type() == CHAT_PUBLIC ? ChatPublicText : ChatPrivateText);
    // Clearing the input calls notifyWritingMessage, which also empties the stored draft. It is
    // the last step, so a message refused as too long is still there to be edited.
    mInput->clear();
}

void WChat::sendBell()
{
    // The button may be out of date when it is clicked, so the chat is asked again.
    if (!mChat || !mChat->canBell())
        return;
    mChat->sendBell();
    auto *message = KChatMessage::createOutgoing(currentNetwork(), recipientUsers(), QString());
    message->setText(tr("Bell sent"));
    message->setInfoText(tr("Bell sent"));
    // The local note goes through receiveMessage, as incoming messages do, and not straight into
    // the view as in sendMessage.
    mChat->receiveMessage(message);
}

void WChat::notifyWritingMessage(const QString &text)
{
    // Set before the comparison with the draft, so that it is right even when a restored draft
    // ends the method early.
    mWriting = !text.isEmpty();
    if (!mChat)
        return;
    const QString html = mInput->toHtml();
    if (html == mChat->draftHtml())
        return;
    mChat->setDraftHtml(html);
    // An input emptied by Send, or a chat switched to, has told nothing that needs a stop.
    if (mWriting && !mWritingTimer.isActive())
        mWritingTimer.start();
}

void WChat::writingTimerTimeout()
{
    if (!mChat)
        return;
    // Typing starts the timer, the first timeout sends true, and the timer runs on while there is
    // text. If the text is erased after four seconds, the timeout at six sends false and the timer
    // rests.
    mChat->sendWriting(mWriting);
    if (!mInput->toPlainText().isEmpty())
        mWritingTimer.start();
}

void WChat::managerDeleted()
{
    // Disconnecting first keeps a second signal from the same chat from coming back here.
    disconnectChat();
    mWritingTimer.stop();
    mChat = nullptr;
    mWriting = false;
}

void WChat::addMessage(KChat *chat, KChatMessage *message)
{
    if (!mChat || chat != mChat)
        return;
    mView->addMessage(message);
    mDeleteHistoryAction->setEnabled(true);
    // The message counts as read only if the page is visible and the focus is in the input or the
    // view. Otherwise it stays unread until eventFilter sees the input shown or its window
    // activated.
    if (isVisible() && (mInput->edit()->hasFocus() || mView->hasFocus()))
        mChat->setUnreadMessages(false);
}

void WChat::updateChat()
{
    updateAll();
    if (mChat)
        mInput->setWritingIndicator(mChat->writingText(), mChat->isSomeoneWriting());
}

void WChat::updateBell()
{
    mBellAction->setEnabled(mChat && mChat->canBell());
}

void WChat::updateAll()
{
    const QString text = mChat ? mChat->infoText() : QString();
    mWarning->setText(text);
    mWarning->setVisible(!text.isEmpty());
}

void WChat::onUserConnection(KUserAccepted *)
{
    // Someone who has just joined missed the earlier notices, so the current state is sent again.
    if (mChat)
        mChat->sendWriting(mWriting);
}

void WChat::onUserDisconnection(KUserAccepted *user)
{
    if (mChat)
        mChat->onWriting(false, user);
}

void WChat::deleteHistory()
{
    if (mChat)
        mChat->deleteHistory();
    mView->clearMessages();
    mDeleteHistoryAction->setEnabled(false);
}

void WChat::makeMeTurn()
{
    if (mChat)
        mChat->makeMeTurnStep(STEP_REQUEST, KUserMe::me());
}

void WChat::sendToOffline(bool on)
{
    if (!mChat)
        return;
    // The flag is set before the refresh, so that the status text is asked for with the new value.
    mChat->setSendToOfflineUsers(on);
    updateChat();
}

bool WChat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mInput) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (mChat) {
                // Coming back to the page marks the chat as read and resumes the notices that Hide
                // has stopped. mWriting survives the hiding, which is how an unfinished text is
                // remembered.
                mChat->setUnreadMessages(false);
                if (mWriting && !mWritingTimer.isActive())
                    mWritingTimer.start();
            }
            break;
        case QEvent::Hide:
            clearFocus();
            mWritingTimer.stop();
            break;
        default: break;
        }
    }
    return WPageTab::eventFilter(watched, event);
}

void WChat::linkClicked(const QUrl &link)
{
    QUrl url = link;
    // An item path written the Windows way: \\user\folder\file.
    QString text = link.toString();
    if (text.startsWith(QLatin1String("%5C%5C"), Qt::CaseInsensitive))
        text = QUrl::fromPercentEncoding(text.toUtf8());
    if (text.startsWith(QLatin1String("\\\\"))) {
        text.replace(u'\\', u'/');
        url = QUrl(QLatin1String("tessaloom:") + text);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("chat"))
        chatLink(url);
    else if (scheme == QLatin1String("tessaloom"))
        itemLink(url);
    else
        KLinkOpener::open(url);
}

void WChat::chatLink(const QUrl &url)
{
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    const QString action = parts.first();
    KUser *user = nullptr;
    KUserList *users = KCurrentNetwork::users();
    if (parts.size() >= 2 && users) {
        const QString second = parts.at(1);
        bool ok = false;
        // The id follows the last underscore, so underscores earlier in the part do no harm:
        // a_b_user_42 gives 42. Without an underscore the whole part is read, and text that is no
        // number leaves user null.
        const int id = second.mid(second.lastIndexOf(u'_') + 1).toInt(&ok);
        if (ok)
            user = users->userById(id);
    }
    KUser *me = KUserMe::me();
    if (action == QLatin1String("readcompletehistory")) {
        loadCompleteHistory();
    } else if (action == QLatin1String("makemeturn_inviterequest")) {
        // The third part is the name to invite; the user found from the second part is the one who
        // recommends, and may be unknown.
        if (parts.size() < 3)
            return;
        WInviteUser::inviteUserByName(parts.at(2),
                                      user ? tr("%1 recommended me to invite you").arg(user->name()) : QString(), this);
    } else if (action == QLatin1String("makemeturn_cancelrequest")) {
        if (user && mChat)
            mChat->makeMeTurnStep(STEP_CANCEL, me, user);
    } else if (action == QLatin1String("makemeturn_acceptrequest")) {
        // Our own request can't be accepted by ourselves, so such a link does nothing.
        if (user && user->isMe())
            return;
        if (!user || !user->isAccepted()) {
            WError::showError(tr("Invalid user"), tr("You can't recommend a user that is not in your network anymore"));
            return;
        }
        QPointer<KUser> target(user);
        QPointer<WChat> self(this);
        // The dialog deletes itself on closing and must not be used after exec(). In the test
        // below, self comes before mChat because mChat is a member of the page and can't be read
        // once the page is gone.
        WDialog *dialog = createRecommendationDialog(user, this);
        // The page, the chat or the user may go while the question is open.
        if (dialog->exec() == QDialog::Accepted && self && target && mChat)
            mChat->makeMeTurnStep(STEP_ACCEPT, me, target);
    } else if (action == QLatin1String("makemeturn_refuserequest")) {
        if (user && mChat)
            mChat->makeMeTurnStep(STEP_REFUSE, me, user);
    }
}

WDialog *WChat::createRecommendationDialog(KUser *user, QWidget *parent)
{
    auto *dialog =
        new WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, WDialog::DELETE_ON_CLOSE | WDialog::MODAL);
    connect(dialog->buttonBox(), &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(dialog->buttonBox(), &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setTitle(tr("Recommendation confirmation", "title of the dialog box to confirm the recommendation"));
    const QString title = user ? user->title() : QString();
    dialog->setSubTitle(tr("Are you sure you want to recommend %1 to your contacts ?").arg(title));
    auto *label = new QLabel(tr("You are about to send a message to all your connected users to suggest them to "
                                "invite %1. Once the message is sent, there is no way for you to cancel this "
                                "operation.")
                                 .arg(title));
    // Plain text shows a title containing markup as it was typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    return dialog;
}

QString WChat::itemLinkPath(const QUrl &url, QString *argument)
{
    // Cleared first, so the caller gets no old argument when the user is unknown or the link names
    // a folder.
    argument->clear();
    KUserList *users = KCurrentNetwork::users();
    KUser *user = users ? users->userByName(url.host()) : nullptr;
    if (!user)
        return QString();
    QString path = QStringLiteral("folders");
    if (user->isMe()) {
        path += QLatin1String("://?/?/");
    } else {
        KObject *all = KCurrentNetwork::objectFromPath(QStringLiteral("folders://-1"));
        path += QLatin1String("://-1:") + (all ? all->title() : QString()) + u'/';
        const QList<KGroup *> groups = user->groups();
        // A user in no group is reached without one.
        path += groups.isEmpty() ? QStringLiteral("?")
                                 : QString::number(groups.first()->id()) + u':' + groups.first()->title();
        path += u'/';
    }
    path += QString::number(user->id()) + u':' + user->title();
    // For user 42 titled Bob in group 7 titled Team, the link path /docs/a.txt gives a folder path
    // ending in 7:Team/42:Bob/docs and the argument selectitem:a.txt. A link path ending in a
    // slash, or an empty one, names a folder: the slash is cut off and the argument stays empty.
    const QString rest = url.path();
    path += rest.isEmpty() ? QStringLiteral("/") : rest;
    if (path.endsWith(u'/')) {
        path.chop(1);
    } else {
        const qsizetype slash = path.lastIndexOf(u'/');
        *argument = QLatin1String("selectitem:") + path.mid(slash + 1);
        path.truncate(slash);
    }
    return path;
}

void WChat::itemLink(const QUrl &url)
{
    QString argument;
    const QString path = itemLinkPath(url, &argument);
    // An empty path means that the host is no known user; the method then offers an invitation
    // instead.
    if (!path.isEmpty()) {
        emit pathRequested(path, argument);
        return;
    }
    const QString host = url.host();
    // The page may be deleted while the question is open, so self is tested after the answer and
    // before the page is used as parent. The host is escaped because the question is shown as rich
    // text.
    QPointer<WChat> self(this);
    if (QMessageBox::question(
            this, tr("Invalid user"),
            tr("'%1' isn't in your network.<br><br>Do you want to invite him ?").arg(host.toHtmlEscaped()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes
        && self)
        WInviteUser::inviteUserByName(host, QString(), this);
}
