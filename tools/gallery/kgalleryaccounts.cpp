/*
 * Registers pictures of the account creation, password retrieval and validation e-mail dialogs,
 * each in its idle, working, finished and failed states. Every entry builds its own new dialog and
 * drives it into the wanted state by calling progress or error functions directly. The builders
 * run only when the gallery renders, which then shows, paints and deletes the widget they return.
 * Error states show the dialog early, inside the builder, because the error is placed in relation
 * to it.
 */
#include "kgallery.h"

#include "network/ui/wchangevalidationemail.h"
#include "network/ui/wcreateuser.h"
#include "network/ui/wretrievepassword.h"
#include "widgets/werror.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {
// When filled, both passwords agree and both addresses agree, so a caller can spoil a single field
// and get exactly one mismatch. The dialog has no parent and belongs to whoever receives it.
WCreateUser *createUser(bool filled)
{
    auto *dialog = new WCreateUser(nullptr);
    if (filled) {
        dialog->userNameField()->setText(QStringLiteral("alice.w"));
        dialog->passwordField()->setText(QStringLiteral("secret-1"));
        dialog->passwordConfirmationField()->setText(QStringLiteral("secret-1"));
        dialog->emailField()->setText(QStringLiteral("alice@example.org"));
        dialog->emailConfirmationField()->setText(QStringLiteral("alice@example.org"));
    }
    return dialog;
}

// Shared start for the four validation e-mail pictures, with the password already typed in.
WChangeValidationEmail *changeEmail()
{
    auto *dialog = new WChangeValidationEmail(QStringLiteral("alice"), QStringLiteral("alice@example.org"), nullptr);
    dialog->passwordField()->setText(QStringLiteral("secret-1"));
    return dialog;
}

// A balloon needs its dialog on screen to find its place.
template <typename T> T *withBalloon(T *dialog, qint32 code, QWidget *anchor)
{
    // The later show in render then changes nothing. The anchor should be a field of this same
    // dialog, and the dialog comes back with its own type so a builder can return it directly.
    dialog->show();
    WError::showCommandError(code, dialog, anchor, true);
    return dialog;
}
} // namespace

void addAccountPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("createuser"), [] { return createUser(false); }, 600);
    gallery.add(
        QStringLiteral("createuser_creating"),
        [] {
            WCreateUser *dialog = createUser(true);
            // Names the WCreateUser context explicitly, so the translation is looked up under that
            // class although the call is made from outside it.
            dialog->startProgress(QCoreApplication::translate("WCreateUser", "Creating user..."),
                                  QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("createuser_created"),
        [] {
            WCreateUser *dialog = createUser(true);
            dialog->startProgress(QCoreApplication::translate("WCreateUser", "Creating user..."),
                                  QDialogButtonBox::Cancel);
            // The two sentences are separate catalogue entries, so they are translated one by one
            // and joined by a line break afterwards.
            dialog->finishProgress(WCreateUser::tr("Congratulations ! Your user is now created.") + QLatin1Char('\n')
                                       + WCreateUser::tr("You should receive an email in a few minutes."),
                                   QDialogButtonBox::Close);
            return dialog;
        },
        800);
    gallery.add(
        QStringLiteral("createuser_nametaken"),
        [] {
            WCreateUser *dialog = createUser(true);
            // The error is given by code, and its balloon is anchored at the user name field.
            return withBalloon(dialog, 1017, dialog->userNameField());
        },
        600);
    gallery.add(
        QStringLiteral("createuser_emaildiffers"),
        [] {
            WCreateUser *dialog = createUser(true);
            // Only the ending differs, .com against the .org set by createUser, so the two
            // addresses are the one pair that disagrees.
            dialog->emailConfirmationField()->setText(QStringLiteral("alice@example.com"));
            dialog->show();
            // Stands in for a click on the accept button. No error code is given here, unlike in
            // the other failure pictures: what appears is the dialog's own response to its fields.
            dialog->on_buttons_accepted();
            return dialog;
        },
        600);

    gallery.add(
        QStringLiteral("retrievepassword"), [] { return new WRetrievePassword(QStringLiteral("alice"), nullptr); },
        600);
    gallery.add(
        QStringLiteral("retrievepassword_retrieving"),
        [] {
            auto *dialog = new WRetrievePassword(QStringLiteral("alice"), nullptr);
            dialog->startProgress(WRetrievePassword::tr("Retrieving your password..."), QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("retrievepassword_sent"),
        [] {
            auto *dialog = new WRetrievePassword(QStringLiteral("alice"), nullptr);
            // The finished picture goes through the working state first, in the same order as the
            // progress calls for the other dialogs.
            dialog->startProgress(WRetrievePassword::tr("Retrieving your password..."), QDialogButtonBox::Cancel);
            dialog->finishProgress(WRetrievePassword::tr("Your password just sent to your email address, you should "
                                                         "receive it soon (An average of 5 minutes)."),
                                   QDialogButtonBox::Close);
            return dialog;
        },
        800);
    gallery.add(
        QStringLiteral("retrievepassword_unknown"),
        [] {
            auto *dialog = new WRetrievePassword(QStringLiteral("nobody"), nullptr);
            return withBalloon(dialog, 1007, dialog->userNameField());
        },
        600);

    gallery.add(
        QStringLiteral("changevalidationemail"), [] { return changeEmail(); }, 600);
    gallery.add(
        QStringLiteral("changevalidationemail_updating"),
        [] {
            WChangeValidationEmail *dialog = changeEmail();
            dialog->startProgress(WChangeValidationEmail::tr("Updating email address..."), QDialogButtonBox::Cancel);
            return dialog;
        },
        600);
    gallery.add(
        QStringLiteral("changevalidationemail_sent"),
        [] {
            WChangeValidationEmail *dialog = changeEmail();
            dialog->startProgress(WChangeValidationEmail::tr("Updating email address..."), QDialogButtonBox::Cancel);
            // Runs straight after startProgress with no event in between, hence the longer
            // settling time of 800 ms.
            dialog->finishProgress(
                WChangeValidationEmail::tr("Validation email just sent to you. You should receive it soon."),
                QDialogButtonBox::Close);
            return dialog;
        },
        800);
    gallery.add(
        QStringLiteral("changevalidationemail_wrongpassword"),
        [] {
            // Its errors point at no field: the error dialog stands over it.
            WChangeValidationEmail *dialog = changeEmail();
            dialog->show();
            // The anchor is null here, whereas the "error_balloon" picture passes a password field
            // with the same code 1009.
            WError *error = WError::showCommandError(1009, dialog, nullptr, true);
            QWidget *shown = error->dialog();
            // The form goes with the picture.
            QObject::connect(shown, &QObject::destroyed, dialog, &QObject::deleteLater);
            return shown;
        },
        600);
}
