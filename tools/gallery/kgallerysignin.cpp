/*
 * Registers gallery pictures of the sign-in window in its successive states, of the window shown
 * while disconnecting, and of the label that displays avatars. signIn() prepares a WOpenNetwork
 * with given texts, and each entry then drives it by hand to the state wanted: progress started,
 * progress finished or an error raised. Nothing here opens or closes a connection.
 */
#include "kgallery.h"

#include "network/ui/wclosenetwork.h"
#include "network/ui/wopennetwork.h"
#include "users/kuser.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {
WOpenNetwork *signIn(const QString &name, const QString &password)
{
    // Names put in by hand: the gallery leaves the settings alone.
    auto *dialog = new WOpenNetwork;
    // Order matters: filling an empty combo box makes its first entry current, so the index is
    // reset to -1 before the wanted text is put in. Resetting afterwards would clear that text.
    // The avatar timer is stopped last, once the fields have been changed.
    dialog->userNameField()->addItems({QStringLiteral("alice"), QStringLiteral("bob")});
    dialog->userNameField()->setCurrentIndex(-1);
    dialog->userNameField()->setEditText(name);
    dialog->passwordField()->setText(password);
    // The gallery asks no server for the typed user's avatar.
    dialog->avatarTimer()->stop();
    return dialog;
}

QWidget *labels()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(255, 255, 255));
    auto *row = new QHBoxLayout(panel);
    // Wider than it is high, while the labels are square, so that each style shows how it fits
    // such a picture. The colours stay within a byte: red runs from 80 to 239, green from 120 to
    // 209.
    QImage wide(160, 90, QImage::Format_RGB32);
    for (int x = 0; x < wide.width(); ++x)
        for (int y = 0; y < wide.height(); ++y)
            wide.setPixel(x, y, qRgb(80 + x, 120 + y, 200));
    // One label for each style from 0 to 3, all with the same picture. A fifth label then repeats
    // style 3 with an avatar set through setMovie().
    for (int style = 0; style < 4; ++style) {
        auto *label = new WLabelMovie(style, panel);
        label->setFixedSize(81, 81);
        label->setPixmap(QPixmap::fromImage(wide));
        row->addWidget(label);
    }
    auto *avatar = new WLabelMovie(3, panel);
    avatar->setFixedSize(81, 81);
    avatar->setMovie(KUser::defaultAvatar(GenderFemale), "png");
    row->addWidget(avatar);
    return panel;
}
} // namespace

void addSignInPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("labelmovie_styles"), labels, 600);
    gallery.add(
        QStringLiteral("opennetwork"), [] { return signIn(QString(), QString()); }, 600);
    gallery.add(
        QStringLiteral("opennetwork_signingin"),
        [] {
            // Progress is started and not finished, so the window stays in its connecting state
            // with a Cancel button.
            WOpenNetwork *dialog = signIn(QStringLiteral("alice"), QStringLiteral("password"));
            dialog->startProgress(QCoreApplication::translate("WOpenNetwork", "Connecting..."),
                                  QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("opennetwork_error"),
        [] {
            WOpenNetwork *dialog = signIn(QStringLiteral("alice"), QString());
            // This entry shows the dialog itself before raising the error on its password field;
            // the others return it without calling show().
            dialog->show();
            WError::showCommandError(1009, dialog, dialog->passwordField(), true);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("opennetwork_connected"),
        [] {
            WOpenNetwork *dialog = signIn(QStringLiteral("alice"), QStringLiteral("password"));
            dialog->startProgress(QCoreApplication::translate("WOpenNetwork", "Connecting..."),
                                  QDialogButtonBox::Cancel);
            // Follows startProgress(), going through the same two steps as a connection that
            // succeeds, and replaces Cancel with Close.
            dialog->finishProgress(QCoreApplication::translate("WOpenNetwork", "Connected"), QDialogButtonBox::Close);
            return dialog;
        },
        800);
    gallery.add(
        QStringLiteral("closenetwork"),
        [] {
            // Without a signed-in network the window would close at once: it is shown as
            // it stands while the network closes.
            auto *dialog = new WDialog(nullptr, WDialog::MODAL | WDialog::NO_BUTTONS);
            auto *avatar = new WLabelMovie(3, dialog);
            avatar->setFixedSize(81, 81);
            avatar->setMovie(KUser::defaultAvatar(GenderMale), "png");
            dialog->setSideWidget(avatar);
            // A layout constructed with a widget installs itself there and is owned by it, so the
            // pointer need not be kept.
            new QHBoxLayout(dialog);
            dialog->setTitle(QCoreApplication::translate("WCloseNetwork", "Disconnection"));
            dialog->setMinimumSize(300, 200);
            // NoButton: the progress offers no way to cancel.
            dialog->startProgress(QCoreApplication::translate("WCloseNetwork", "Disconnecting..."),
                                  QDialogButtonBox::NoButton);
            return dialog;
        },
        600);
}
