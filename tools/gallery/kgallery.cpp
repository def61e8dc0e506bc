/*
 * Turns a list of named widgets into PNG files, one picture per entry. Entries are only recorded
 * at first, so builders run later, inside render, which needs a running QApplication. For each
 * entry in turn, render builds the widget, shows it, lets the event loop run, applies the optional
 * last-moment step, paints it and deletes it. The builders for the widget kit's buttons, windows
 * and dialogs follow, and they lean on that sequence for hover states and balloons. The helpers at
 * the end supply parsed XML and translated set names for gallery content.
 */
#include "kgallery.h"

#include <QDomDocument>

#include "platform/ksecretstore.h"
#include "widgets/kdialoglayout.h"
#include "widgets/wbarbutton.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/winputdialog.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wopenfailed.h"
#include "widgets/wquestion.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextStream>
#include <QThread>

// Nothing is built here. Entries are rendered in the order they were added, and the name becomes
// the file name, so it must be unique and valid in a path.
void KGallery::add(const QString &name, Build build, int settleMs, Prepare prepare)
{
    mEntries.append({name, std::move(build), settleMs, std::move(prepare)});
}

QStringList KGallery::names() const
{
    QStringList list;
    for (const TEntry &entry : mEntries)
        list.append(entry.name);
    return list;
}

// Matching is by case-sensitive substring: "dialog,error" keeps "dialog_wide", "inputdialog" and
// "error_port". Empty parts are skipped, and when no part is left every entry is removed, because
// none_of is true for an empty list.
void KGallery::keepOnly(const QString &parts)
{
    // Several parts, separated by commas: a picture stays when its name holds any of them.
    const QStringList wanted = parts.split(u',', Qt::SkipEmptyParts);
    mEntries.removeIf([&wanted](const TEntry &entry) {
        return std::none_of(wanted.begin(), wanted.end(),
                            [&entry](const QString &part) { return entry.name.contains(part); });
    });
}

// Waits at least ms milliseconds while still delivering events, since a plain sleep would freeze
// the timers and repaints being waited for. The short sleep in each round keeps the loop from
// using a whole processor core. With ms at 0 no events are processed at all.
static void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

namespace {
// The gallery never touches the user's keychain.
class KGallerySecrets : public KSecretStore
{
public:
    void readSecret(const QString &, QObject *context, ReadCallback done) override
    {
        // The answer comes from the event loop and not from within the call, so callers see the
        // order of an asynchronous store. Using context as the receiver drops the callback if that
        // object is destroyed first.
        QTimer::singleShot(0, context, [done] { done(QString()); });
    }
    // Nothing is remembered, so a read after a write still answers with a null string.
    void writeSecret(const QString &, const QString &) override { }
    void removeSecret(const QString &) override { }
};
} // namespace

static void quietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The offscreen platform reports every window opacity step; nothing to see there.
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    QTextStream(stderr) << qFormatLogMessage(type, context, message) << '\n';
}

int KGallery::render(const QString &folder) const
{
    // The handler stays installed after render returns.
    qInstallMessageHandler(quietPlatform);
    KGallerySecrets secrets;
    // The store is a local object, so the pointer set here must be withdrawn before the function
    // ends. It is set before the first builder runs because a widget may ask for secrets while
    // being constructed.
    KSecretStore::setInstance(&secrets);
    // The result is not checked here: if the folder cannot be made, each save below fails and is
    // counted.
    QDir().mkpath(folder);
    int failures = 0;
    for (const TEntry &entry : mEntries) {
        // The builder must return a heap-allocated widget, never null. This loop owns it from here
        // on and deletes it after the picture.
        QWidget *widget = entry.build();
        // Some builders have already shown their widget to place a balloon; showing it again is
        // harmless.
        widget->show();
        widget->activateWindow();
        QApplication::setActiveWindow(widget);
        settle(entry.settleMs);
        // The event loop does not run between this step and the painting, so a state set here
        // cannot be changed by a timer before it is drawn.
        if (entry.prepare)
            entry.prepare(widget);

        // A margin of backdrop shows the window's shadow and rounded corners.
        const int margin = 12;
        // In the screen's own pixels: at twice the scale the picture is twice as large.
        const qreal ratio = widget->devicePixelRatioF();
        // A 460 by 220 window at ratio 2 gives (460 + 24) * 2 by (220 + 24) * 2, which is 968 by
        // 488 pixels.
        QImage image((widget->size() + QSize(2 * margin, 2 * margin)) * ratio, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in logical units, so the margin of 12 becomes 24
        // pixels at ratio 2. It must be set before painting starts.
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(196, 202, 212));
        {
            // The inner scope ends the painter before the image is saved.
            QPainter painter(&image);
            // DrawWindowBackground is left out on purpose: with it, the window's background would
            // be filled in and cover the backdrop in the corners. A plain widget that wants a
            // background must therefore set autoFillBackground itself.
            widget->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
        }
        const QString file = QDir(folder).filePath(entry.name + QStringLiteral(".png"));
        if (!image.save(file, "PNG")) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            // One failed file does not stop the run; the remaining entries are still rendered.
            ++failures;
        }
        delete widget;
    }
    KSecretStore::setInstance(nullptr);
    return failures;
}

namespace {
// Fixed-size pictures: a scalable icon would be asked for at 128 pixels.
QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QIcon(QApplication::style()->standardIcon(which).pixmap(16));
}

// Sends the link a synthetic mouse move, with no button held, 6 pixels from its left edge and at
// half its height. The event goes straight to the widget, so the real cursor plays no part.
void hoverLink(WLinkButton *link)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(6, link->height() / 2.0), link->mapToGlobal(QPointF(6, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &move);
}

QWidget *buttons()
{
    auto *panel = new QWidget;
    // Needed because render does not paint the background of a window that does not fill its own.
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(237, 237, 237));
    auto *grid = new QGridLayout(panel);
    grid->setSpacing(8);
    const QIcon back = standardIcon(QStyle::SP_ArrowBack);
    const QIcon forward = standardIcon(QStyle::SP_ArrowForward);
    const QIcon folder = standardIcon(QStyle::SP_DirIcon);

    struct TBar
    {
        QString text;
        qint32 flags;
        // 0 is plain, 1 hovered, 2 pressed and 3 disabled.
        int state;
        QIcon icon;
        bool external;
    };
    const QList<TBar> bars = {
        {QStringLiteral("Released"), 0x03, 0, folder, false}, {QStringLiteral("Hovered"), 0x03, 1, folder, false},
        {QStringLiteral("Pressed"), 0x03, 2, folder, false},  {QStringLiteral("Disabled"), 0x03, 3, folder, false},
        {QStringLiteral("Back 0x21"), 0x21, 1, back, false},  {QStringLiteral("Forward 0x18"), 0x18, 0, forward, false},
        {QStringLiteral("Website"), 0x03, 0, folder, true},
    };
    int row = 0;
    for (const TBar &bar : bars) {
        auto *button = new WBarButton(bar.icon, bar.text, bar.flags, panel);
        button->setExternalLink(bar.external);
        // Hover is only marked here, by object name. The Prepare step in addWidgetKitPictures
        // looks the buttons up by that name, so the two strings must stay equal.
        if (bar.state == 1)
            button->setObjectName(QStringLiteral("hovered"));
        else if (bar.state == 2)
            button->setDown(true);
        else if (bar.state == 3)
            button->setEnabled(false);
        // The seven bar buttons take rows 0 to 6 of column 0; the links and title buttons below
        // fill column 1 from row 0 to 5.
        grid->addWidget(button, row++, 0);
    }

    auto *link = new WLinkButton(QStringLiteral("A link"), panel);
    auto *hovered = new WLinkButton(QStringLiteral("A hovered link"), panel);
    auto *withIcon = new WLinkButton(folder, QStringLiteral("A link with an icon"), panel);
    auto *disabled = new WLinkButton(QStringLiteral("A disabled link"), panel);
    disabled->setEnabled(false);
    grid->addWidget(link, 0, 1);
    grid->addWidget(hovered, 1, 1);
    grid->addWidget(withIcon, 2, 1);
    grid->addWidget(disabled, 3, 1);
    // Fires during the 500 ms settling time, when the panel is shown and laid out, so the link's
    // height is final. The link is also the timer's context, so the call is dropped if the link is
    // gone.
    QTimer::singleShot(50, hovered, [hovered] { hoverLink(hovered); });

    auto *tools = new WTitleButton(standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Tools"), panel);
    auto *quit = new WTitleButton(standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Quit (hovered)"), panel);
    quit->setObjectName(QStringLiteral("hovered"));
    grid->addWidget(tools, 4, 1);
    grid->addWidget(quit, 5, 1);
    // The width is fixed, while the height follows from the rows in the grid.
    panel->resize(360, panel->sizeHint().height());
    return panel;
}

QWidget *titledWindow(Qt::WindowFlags flags, bool extraButtons)
{
    // The platform's own frame is switched off so that the WWindowTitle is the only title bar.
    // There is no parent, so render's delete frees the window with its children.
    auto *window = new QWidget(nullptr, flags | Qt::FramelessWindowHint);
    auto *title = new WWindowTitle(window);
    if (extraButtons) {
        title->addButton(standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Tools"));
        title->addButton(standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Quit"));
    }
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(QStringLiteral("Window contents"), window);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setPalette(Qt::white);
    layout->addWidget(label);
    window->resize(460, 220);
    return window;
}

// Base for several dialog pictures and for the error balloon. The balloon finds the password field
// as the second QLineEdit, so keep the user name field created first.
WDialog *formDialog(qint32 flags = 0)
{
    auto *dialog = new WDialog(nullptr, flags);
    dialog->setTitle(QStringLiteral("Sign in"));
    dialog->setSubTitle(QStringLiteral("Enter your user name and password"));
    dialog->setPixmap(QPixmap(QStringLiteral(":/wdialog/requestpassword")));
    auto *layout = new KDialogLayout(dialog);
    layout->addRow(QStringLiteral("&User name:"), new QLineEdit(QStringLiteral("alice"), dialog));
    auto *password = new QLineEdit(QStringLiteral("secret"), dialog);
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("&Password:"), password);
    // Only the width has a minimum: a hint of 380 by 200 becomes 420 by 200, and a wider hint is
    // kept.
    dialog->resize(dialog->sizeHint().expandedTo(QSize(420, 0)));
    return dialog;
}
} // namespace

void addWidgetKitPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("buttons"), buttons, 500, [](QWidget *panel) {
        // Hover is re-tested against the real cursor, so it is set just before the picture.
        for (auto *button : panel->findChildren<WAbstractButton *>(QStringLiteral("hovered"))) {
            button->setHovered(true);
            // No timer can run between here and the picture, so the animation is advanced by hand.
            for (int i = 0; i < 4; ++i)
                button->animate();
        }
    });
    gallery.add(QStringLiteral("windowtitle"), [] {
        return titledWindow(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint, true);
    });
    gallery.add(
        QStringLiteral("windowtitle_hover"),
        [] { return titledWindow(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint, false); }, 400,
        [](QWidget *window) {
            // The cursor rests on the close button.
            auto *title = window->findChild<WWindowTitle *>();
            const QPoint close = title->subControlRect(QStyle::SC_TitleBarCloseButton).center();
            // The cursor is moved first because the event sent next is a plain QEvent that carries
            // no position.
            QCursor::setPos(title->mapToGlobal(close));
            QEvent enter(QEvent::HoverEnter);
            QApplication::sendEvent(title, &enter);
        });
    gallery.add(QStringLiteral("windowtitle_alone"),
                [] { return titledWindow(Qt::Window | Qt::WindowCloseButtonHint, false); });
    gallery.add(QStringLiteral("dialog"), [] { return formDialog(); });
    gallery.add(QStringLiteral("dialog_wide"), [] { return formDialog(WDialog::WIDE_MARGINS); });
    gallery.add(
        QStringLiteral("dialog_progress"),
        [] {
            WDialog *dialog = formDialog();
            dialog->startProgress(QStringLiteral("Connecting..."), QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("dialog_progress_finished"),
        [] {
            WDialog *dialog = formDialog();
            dialog->startProgress(QStringLiteral("Connecting..."), QDialogButtonBox::Cancel);
            // Both progress steps run before any event is processed, so the settling time of 800
            // ms has to cover them together.
            dialog->finishProgress(QStringLiteral("Your account is ready."), QDialogButtonBox::Close);
            return dialog;
        },
        800);
    gallery.add(QStringLiteral("inputdialog"), [] {
        return new WInputDialog(QPixmap(), QStringLiteral("Personal message"), QStringLiteral("Tell your contacts"),
                                QStringLiteral("&Message:"), 64, QStringLiteral("Back at six"), nullptr);
    });
    gallery.add(QStringLiteral("question"), [] {
        return new WQuestion(QIcon(), QStringLiteral("Do you really want to delete the group <b>Friends</b>?"),
                             QString(), nullptr);
    });
    gallery.add(QStringLiteral("requestpassword"),
                [] { return new WRequestPassword({}, QStringLiteral("\\\\bob\\Music\\Live"), 0, nullptr); });
    // A link or folder that no program opened (a browser refusing to run as root, no file manager).
    gallery.add(QStringLiteral("openfailed_link"), [] {
        return new WOpenFailed(
            QStringLiteral("http://127.0.0.1:8080/software-website/redirect.php?param_page=create_user&param_lg=EN"),
            false, nullptr);
    });
    gallery.add(QStringLiteral("openfailed_folder"), [] {
        // The downloads folder as the program names it in the language shown.
        const QString folder = QCoreApplication::translate("KNetworkTraffic", "${PRODUCTNAME} Downloads");
        return new WOpenFailed(QStringLiteral("/home/alice/") + folder, true, nullptr);
    });
    // The error dialog lives apart from its report; the report goes with the dialog.
    auto errorDialog = [](qint32 code, const QString &detail) {
        // The returned builder runs in render, after this function has ended, so it holds code and
        // detail by value. Capturing them by reference would leave it reading dead variables.
        return [code, detail]() -> QWidget * {
            return WError::showCommandError(code, detail, nullptr, nullptr, false)->dialog();
        };
    };
    gallery.add(QStringLiteral("error_dialog"), errorDialog(1003, QString()));
    gallery.add(QStringLiteral("error_update"), errorDialog(1004, QString()));
    gallery.add(QStringLiteral("error_email"), errorDialog(1011, QStringLiteral("alice@example.org")));
    // Signed out because the account signed in from another place.
    gallery.add(QStringLiteral("error_signedout"), errorDialog(1010, QString()));
    // The listening port is taken: the message names it and where to choose another.
    gallery.add(QStringLiteral("error_port"), errorDialog(1002, QStringLiteral("3728")));
    gallery.add(QStringLiteral("error_balloon"), [] {
        WDialog *dialog = formDialog();
        // The dialog must be on screen before the balloon is placed against one of its fields.
        dialog->show();
        // Index 1 is the password field made second in formDialog. value() gives null instead of
        // failing when there are fewer fields.
        QLineEdit *password = dialog->findChildren<QLineEdit *>().value(1);
        WError::showCommandError(1009, dialog, password, true);
        return dialog;
    });
    // Differs from "requestpassword" only in the third argument, 1 instead of 0.
    gallery.add(QStringLiteral("requestpassword_wrong"),
                [] { return new WRequestPassword({}, QStringLiteral("\\\\bob\\Music\\Live"), 1, nullptr); });
}

// The text must be well formed, as the result of setContent is not looked at. Each call adds a
// document to the static list, which only grows, so elements handed out earlier keep their
// document.
QDomElement galleryXml(const QString &xml)
{
    static QList<QDomDocument> keep;
    QDomDocument doc;
    doc.setContent(xml);
    keep.append(doc);
    return doc.documentElement();
}

// The source texts and the context must match the translation catalogue exactly; otherwise
// translate returns the English text. Any id outside -1 to -4 gives a null string.
QString gallerySetName(int id)
{
    switch (id) {
    case -1: return QCoreApplication::translate("KNetworkViewModel", "All users");
    case -2: return QCoreApplication::translate("KNetworkViewModel", "Unconnected users");
    case -3: return QCoreApplication::translate("KNetworkViewModel", "Banned users");
    case -4: return QCoreApplication::translate("KNetworkViewModel", "Received Invitations");
    default: return QString();
    }
}

// Replaces the English names of the fixed sets, both right after the scheme and deeper in the
// path. The id is part of each pattern, so a group such as "12:All users" is left alone. Without a
// translation the path comes back unchanged.
QString galleryPath(const QString &path)
{
    QString named = path;
    // The order is tied to the ids: index i stands for id -1 - i, so index 2 is -3, "Banned
    // users", the same pairing as in gallerySetName.
    const char *const english[] = {"All users", "Unconnected users", "Banned users", "Received Invitations"};
    for (int i = 0; i < 4; ++i) {
        const QString from = QStringLiteral("://%1:%2").arg(-1 - i).arg(QLatin1String(english[i]));
        const QString inner = QStringLiteral("/%1:%2").arg(-1 - i).arg(QLatin1String(english[i]));
        named.replace(from, QStringLiteral("://%1:%2").arg(-1 - i).arg(gallerySetName(-1 - i)));
        named.replace(inner, QStringLiteral("/%1:%2").arg(-1 - i).arg(gallerySetName(-1 - i)));
    }
    return named;
}
