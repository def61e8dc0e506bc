/*
 * Turns a server status, or a ready title and text, into either a balloon painted beside an input
 * field or a WDialog. Both constructors end in build(), which chooses by whether an anchor is
 * left. The balloon watches the events of its anchor and closes at the next key, click or loss of
 * focus. In the dialog form this widget stays hidden, receives the button signals and is deleted
 * after the dialog. A marker at the front of the text carries the choice of buttons from
 * commandText() to buildDialog().
 */
#include "widgets/werror.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/commands/kservercommand.h"
#include "widgets/wdialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The markers stand outside tr(), so a translation cannot lose them. Only buildDialog() strips
// them; a balloon would show them, so the statuses that carry one must stay among those for which
// commandKeepsAnchor() returns false.
const QLatin1String kUpdateMarker("[UPDATE]");
const QLatin1String kEmailMarker("[EMAIL]");
const QColor kErrorRed(201, 27, 0);
} // namespace

QString WError::commandTitle(qint32 code)
{
    switch (EServerCommandError(code)) {
    case EServerCommandError::USER_NOT_FOUND:
    case EServerCommandError::USER_SUSPENDED:
    case EServerCommandError::USER_HAS_NOT_EMAIL: return tr("Invalid user");
    case EServerCommandError::WRONG_PASSWORD: return tr("Invalid password");
    case EServerCommandError::TOO_MUCH_EMAILS: return tr("Invalid emails");
    case EServerCommandError::NAME_ALREADY_EXISTS:
    case EServerCommandError::INVALID_NAME: return tr("Invalid name");
    case EServerCommandError::QUORL_NOT_FOUND: return tr("Invalid community");
    case EServerCommandError::SID_NOT_FOUND: return tr("Signed out");
    default: return tr("Error");
    }
}

// A status without a case here gives an empty text, which is then shown under the general title of
// commandTitle().
QString WError::commandText(qint32 code, const QString &detail)
{
    switch (EServerCommandError(code)) {
    case EServerCommandError::CANNOT_LISTEN:
        if (detail.isEmpty())
            return tr("The TCP port is already used by another application");
        return tr("The TCP port %1 is already used by another application. Choose another port in Options, page "
                  "Network, \"Manual port\".")
            .arg(detail.toHtmlEscaped());
    case EServerCommandError::DOES_NOT_RESPOND: return tr("The servers did not respond");
    case EServerCommandError::NEED_LATEST_VERSION: return kUpdateMarker + tr("You need last version");
    case EServerCommandError::UNREACHABLE: return tr("You are not available from Internet");
    case EServerCommandError::PATHMERE_FREE_NOT_AVAILABLE:
        return tr("You are not available from outside and cannot use Pathmere");
    case EServerCommandError::USER_NOT_FOUND: return tr("This username doesn't exist");
    case EServerCommandError::USER_SUSPENDED: return tr("User suspended");
    case EServerCommandError::WRONG_PASSWORD: return tr("The password is wrong");
    case EServerCommandError::EMAIL_NOT_VALIDATED:
        return kEmailMarker
            + tr("The address %1 has not been validated.<br><br>Do you want to change this email address ?")
                  .arg(QStringLiteral("<b>") + detail.toHtmlEscaped() + QStringLiteral("</b>"));
    case EServerCommandError::USER_HAS_NOT_EMAIL:
        return tr("User has no email. You must contact us for retrieving password");
    case EServerCommandError::TOO_MUCH_QUORLS: return tr("You cannot create more communities");
    case EServerCommandError::TOO_MUCH_USERS: return tr("You cannot have more users");
    case EServerCommandError::TOO_MUCH_EMAILS: return tr("Too many emails");
    case EServerCommandError::AVATAR_TOO_LARGE: return tr("Avatar is too large");
    case EServerCommandError::NAME_ALREADY_EXISTS: return tr("This name is already used");
    case EServerCommandError::INVALID_NAME: return tr("Invalid name");
    case EServerCommandError::QUORL_NOT_FOUND: return tr("This community doesn't exist");
    case EServerCommandError::SID_NOT_FOUND:
        return tr("You have been signed out: your account was signed in from another place, or the server ended "
                  "your session. Sign in again to go on here.");
    default: return QString();
    }
}

// False drops the anchor even when the caller passed one, so the error becomes a dialog. A status
// not listed counts as one that may point at a field, so a new one that concerns no field has to
// be added here.
bool WError::commandKeepsAnchor(qint32 code)
{
    switch (EServerCommandError(code)) {
    case EServerCommandError::CANNOT_LISTEN:
    case EServerCommandError::DOES_NOT_RESPOND:
    case EServerCommandError::NEED_LATEST_VERSION:
    case EServerCommandError::UNREACHABLE:
    case EServerCommandError::PATHMERE_FREE_NOT_AVAILABLE:
    case EServerCommandError::EMAIL_NOT_VALIDATED:
    case EServerCommandError::TOO_MUCH_QUORLS:
    case EServerCommandError::TOO_MUCH_USERS:
    case EServerCommandError::AVATAR_TOO_LARGE: return false;
    default: return true;
    }
}

WError::WError(qint32 code, const QString &detail, QWidget *parent, QWidget *anchor, bool selectAll)
    : QWidget(parent)
    , mCode(code)
    , mTitle(commandTitle(code))
    , mText(commandText(code, detail))
{
    build(commandKeepsAnchor(code) ? anchor : nullptr, selectAll);
}

// mCode stays 0 in this form, and callHelp() then looks up the status name of 0.
WError::WError(const QString &title, const QString &text, QWidget *parent, QWidget *anchor, bool selectAll)
    : QWidget(parent)
    , mTitle(title)
    , mText(text)
{
    build(anchor, selectAll);
}

WError *WError::showError(const QString &title, const QString &text, QWidget *parent, QWidget *anchor, bool selectAll)
{
    auto *error = new WError(title, text, parent, anchor, selectAll);
    // The dialog was already shown while being built; a balloon is still hidden at this point.
    // Either way the object deletes itself when closed, so a caller that keeps the pointer needs a
    // guarded one.
    if (error->isBalloon())
        error->show();
    return error;
}

WError *WError::showCommandError(qint32 code, QWidget *parent, QWidget *anchor, bool selectAll)
{
    return showCommandError(code, QString(), parent, anchor, selectAll);
}

WError *WError::showCommandError(qint32 code, const QString &detail, QWidget *parent, QWidget *anchor, bool selectAll)
{
    auto *error = new WError(code, detail, parent, anchor, selectAll);
    if (error->isBalloon())
        error->show();
    return error;
}

void WError::build(QWidget *anchor, bool selectAll)
{
    // A balloon needs a widget to live in; without a parent it lives in the anchor's window.
    if (anchor && !parentWidget())
        setParent(anchor->window());
    if (anchor)
        buildBalloon(anchor, selectAll);
    else
        buildDialog();
}

void WError::buildBalloon(QWidget *anchor, bool selectAll)
{
    mAnchor = anchor;
    setAttribute(Qt::WA_DeleteOnClose);
    hide();

    // The tip of the tail is painted at x 22 of the balloon, so with -16 it lands 6 pixels inside
    // the left edge of the anchor, and 3 pixels above its lower edge.
    QPoint p(-16, anchor->height() - 3);
    QWidget *pointFrom = anchor;
    if (auto *view = qobject_cast<QAbstractItemView *>(anchor)) {
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            const QRect item = view->visualRect(current);
            // For an item view the tail points at the current item instead. visualRect() answers
            // in viewport coordinates, so the mapping below has to start from the viewport.
            p = QPoint(item.center().x() - 16, item.bottom() - 3);
            pointFrom = view->viewport();
        }
    }
    // mapTo() needs an ancestor, and the parent need not be one of the anchor. The way therefore
    // goes up to the window and down again to the parent, which requires that both are in the same
    // window.
    p = pointFrom->mapTo(parentWidget()->window(), p);
    p = parentWidget()->mapFrom(parentWidget()->window(), p);
    p.setX(qMax(p.x(), 0));
    // Leaves 8 pixels free at the right: in a parent 400 wide with x at 50, the balloon gets at
    // most 342. It uses the x already clamped to 0 and must come before the resize below, which it
    // bounds.
    setMaximumWidth(parentWidget()->width() - (p.x() + 8));

    anchor->installEventFilter(this);
    // The line edit in an editable combo box is a widget of its own, and a click into it does not
    // pass the filter on the combo box, so it is watched too.
    if (auto *combo = qobject_cast<QComboBox *>(anchor)) {
        if (QLineEdit *edit = combo->lineEdit()) {
            mComboEdit = edit;
            edit->installEventFilter(this);
        }
    }
    // The parent may outlive the anchor, and the balloon must not stay behind pointing at nothing.
    connect(anchor, &QObject::destroyed, this, &QObject::deleteLater);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, kErrorRed);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);

    const QPixmap warning = pngPixmap(QStringLiteral(":/werror/warning"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    // The picture is not in the layout but placed by hand at x 9, so the left margin keeps its
    // room: a picture 16 wide ends at 25 and the text starts at 29.
    layout->setContentsMargins(warning.width() + 13, 12, 9, 9);
    if (!mTitle.isEmpty()) {
        auto *title = new QLabel(mTitle, this);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
    }
    auto *text = new QLabel(mText, this);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(text);
    auto *picture = new QLabel(this);
    picture->setPixmap(warning);
    picture->move(9, 12);

    move(p);
    resize(sizeHint());
    raise();
    QApplication::beep();

    // Queued, so the focus moves once the handler that reported the error has returned. The
    // selection is posted after it and so runs after the focus change; it applies only to an
    // anchor that is itself a QLineEdit.
    QMetaObject::invokeMethod(anchor, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    if (auto *edit = qobject_cast<QLineEdit *>(anchor); edit && selectAll)
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void WError::buildDialog()
{
    hide();
    // The marker is cut from this copy alone; text() still returns it.
    QString t = mText;
    QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok | QDialogButtonBox::Help;
    enum {
        PLAIN,
        UPDATE,
        EMAIL
    } variant = PLAIN;
    if (t.startsWith(kUpdateMarker)) {
        t.remove(0, kUpdateMarker.size());
        buttons = QDialogButtonBox::Yes | QDialogButtonBox::No;
        variant = UPDATE;
    } else if (t.startsWith(kEmailMarker)) {
        t.remove(0, kEmailMarker.size());
        buttons = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Help;
        variant = EMAIL;
    }

    auto *dialog = new WDialog(buttons, parentWidget(), WDialog::DELETE_ON_CLOSE | WDialog::MODAL);
    mDialog = dialog;
    // The dialog is not a child of this widget, so this signal is what ties their lifetimes
    // together when the dialog closes.
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
    auto *label = new QLabel(t, dialog);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    dialog->setTitle(mTitle);
    dialog->setSubTitle(tr("${FULLPRODUCTNAME}"));
    dialog->setPixmap(pngPixmap(QStringLiteral(":/wdialog/error")));
    dialog->setMinimumWidth(340);
    dialog->setMaximumWidth(560);

    QDialogButtonBox *box = dialog->buttonBox();
    connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(box, &QDialogButtonBox::helpRequested, this, &WError::callHelp);
    // Yes emits accepted just as Ok does, so in this variant the connection adds the update page
    // to the plain closing of the dialog.
    if (variant == UPDATE)
        connect(box, &QDialogButtonBox::accepted, this, &WError::callUpdate);
    if (variant == EMAIL) {
        connect(box, &QDialogButtonBox::accepted, this, &WError::newEmailWanted);
        // Enter then declines, and changing the address takes a deliberate choice.
        box->button(QDialogButtonBox::No)->setDefault(true);
    }
    dialog->show();
}

void WError::callHelp()
{
    const QString status = KServerCommand::statusName(static_cast<EServerCommandError>(mCode));
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("help_error!") + status)));
}

void WError::callUpdate()
{
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("update"))));
}

bool WError::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mAnchor || (mComboEdit && watched == mComboEdit)) {
        switch (event->type()) {
        // Each key closes the balloon, but only Escape is swallowed, so it does not also act on
        // the window around the field; other keys still reach the field and typing goes on. With
        // WA_DeleteOnClose the deletion is deferred, so this object is still valid after close().
        case QEvent::KeyPress: close(); return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        // These are passed on, so the field handles them as usual.
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress: close(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WError::mousePressEvent(QMouseEvent *)
{
    close();
}

void WError::paintEvent(QPaintEvent *)
{
    if (!mAnchor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps 7 pixels above the body for the tail and 3 below for the shadow. The half pixel puts
    // one-pixel lines on pixel centres, which keeps them sharp under antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0, 7, 0, -3).translated(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    const qreal shadow[4] = {0.32, 0.24, 0.16, 0.08};
    // Each outline lies one pixel lower and is fainter than the one before. At a height of 60
    // their lower edges are at 56.5, 57.5, 58.5 and 59.5; the body, drawn afterwards down to 56.5,
    // leaves the last three visible as the shadow.
    for (int i = 0; i < 4; ++i) {
        QColor c(0, 0, 0);
        c.setAlphaF(float(shadow[i]));
        painter.setPen(c);
        painter.drawRoundedRect(r.adjusted(0, i, -1, i - 1), 4.5, 4.5);
    }
    const QColor window = palette().color(QPalette::Window);
    painter.setPen(window);
    painter.setBrush(window);
    painter.drawRoundedRect(r.adjusted(0, 0, -1, -1), 4.5, 4.5);
    painter.setPen(Qt::NoPen);
    // Angles count in sixteenths of a degree. The slice from 240 to 300 degrees has its point at
    // the circle's centre, (22, 0), and widens downwards into the body; moving it means changing
    // the offset of 16 in buildBalloon() as well.
    painter.drawPie(QRectF(12, -10, 20, 20), 240 * 16, 60 * 16);
}
