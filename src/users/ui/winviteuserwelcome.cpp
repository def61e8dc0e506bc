/*
 * Builds the page where one of three radio buttons decides how the invitation goes on. The choice
 * is kept in the buttons alone: nextId reads them to pick the following page, updateControls to
 * tell the wizard whether this page is the last, and validatePage to decide whether a web page is
 * opened. The constructor also fills a row of pictures from the resources.
 */
#include "users/ui/winviteuserwelcome.h"

#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "users/ui/winviteuser.h"

#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const int kWelcomeIndent = 32;

QLabel *welcomeNote(const QString &text, QWidget *parent, QVBoxLayout *layout, bool wrap = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setIndent(kWelcomeIndent);
    layout->addWidget(label);
    return label;
}
} // namespace

WInviteUserWelcome::WInviteUserWelcome(WInviteUser *wizard)
    : QWizardPage(wizard)
    , mWizard(wizard)
{
    setSubTitle(tr("Invitation type"));
    auto *layout = new QVBoxLayout(this);
    QFont bold = font();
    bold.setBold(true);
    auto *choices = new QButtonGroup(this);
    // The group makes the buttons exclusive, so checking one unchecks the others. Each call
    // appends to the layout, so the order of the calls below is the order on screen.
    const auto choice = [&](const QString &text) {
        auto *button = new QRadioButton(text, this);
        button->setFont(bold);
        choices->addButton(button);
        layout->addWidget(button);
        return button;
    };

    mExisting = choice(tr("Send an invitation to a friend who already uses ${PRODUCTNAME}"));
    welcomeNote(tr("(He/she will receive it in the ${PRODUCTNAME} window)"), this, layout);
    layout->addStretch();
    mFriends = choice(tr("Send an invitation to your friends"));
    welcomeNote(tr("(He/she will receive an email with instructions on how to download ${PRODUCTNAME} from your "
                   "webmails or your social networks)"),
                this, layout, true);
    auto *pictures = new QHBoxLayout;
    pictures->addSpacing(kWelcomeIndent);
    const QDir folder(QStringLiteral(":/winvite"));
    // One label per file, sorted by name without regard to case; an empty or absent folder leaves
    // the row without pictures.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto *picture = new QLabel(this);
        picture->setPixmap(pngPixmap(folder.filePath(name)));
        pictures->addWidget(picture);
        mPictureNames << name;
    }
    pictures->addStretch();
    layout->addLayout(pictures);
    layout->addStretch();
    mEmail = choice(tr("Send an invitation by email"));
    welcomeNote(tr("(He/she will receive an email with instructions on how to download ${PRODUCTNAME})"), this, layout);

    setFocusProxy(mExisting);
    // Listening to this button alone is enough: choosing another one unchecks it, which emits
    // toggled as well.
    connect(mFriends, &QRadioButton::toggled, this, &WInviteUserWelcome::updateControls);
}

void WInviteUserWelcome::initializePage()
{
    mExisting->setChecked(true);
}

int WInviteUserWelcome::nextId() const
{
    // -1 tells QWizard that no page follows, in step with the final page flag set in
    // updateControls.
    if (mFriends->isChecked())
        return -1;
    return mExisting->isChecked() ? WInviteUser::PageName : WInviteUser::PageEmail;
}

void WInviteUserWelcome::updateControls()
{
    setFinalPage(mFriends->isChecked());
    emit completeChanged();
}

bool WInviteUserWelcome::validatePage()
{
    if (mFriends->isChecked())
        KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("invite_home"))));
    return true;
}
