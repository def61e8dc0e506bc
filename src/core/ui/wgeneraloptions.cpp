/*
 * Shows the general options, launch at startup and language, as a page for an options dialog. The
 * constructor fills the controls from KMain and the translator; connectToContainer() ties the page
 * to the dialog, whose acceptance runs apply() to hand the choices back to KMain. Until then
 * changes live in the controls alone, so a cancelled dialog saves nothing.
 */
#include "core/ui/wgeneraloptions.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "core/ui/kmain.h"
#include "widgets/wgroupbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WGeneralOptions::WGeneralOptions(QWidget *parent)
    : QWidget(parent)
{
    mLayout = new QVBoxLayout;
    KMain *app = KMain::instance();
    // Without an application object the struct's defaults fill the page, so the startup box is
    // ticked.
    const TGeneralOptions options = app ? app->generalOptions() : TGeneralOptions();

    auto *box = new WGroupBox(tr("General"), this);
    auto *boxLayout = new QVBoxLayout(box);
    const int line = fontMetrics().height();

    mStartup = new QCheckBox(tr("Launch ${PRODUCTNAME} at startup"), box);
    mStartup->setChecked(options.connectAtBoot);
    boxLayout->addWidget(mStartup);
    boxLayout->addSpacing(line);
    boxLayout->addWidget(new QLabel(tr("Select the language:"), box));

    mLanguages = new QComboBox(box);
    mLanguages->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mLanguages->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const KMainServices *services = KMainServices::instance();
    if (const KTranslator *translator = services ? services->translator() : nullptr) {
        const QList<QPair<QString, QString>> languages = translator->languages();
        // The first of the pair is the text shown, the second the code kept as item data, which is
        // compared with the saved language and read back by apply().
        for (const auto &language : languages)
            mLanguages->addItem(language.first, language.second);
        // Exact match only: a code saved in another case selects nothing. No language
        // saved means the program's own, English.
        int current = -1;
        QString saved = translator->savedLanguage();
        if (saved.isEmpty())
            saved = QStringLiteral("en");
        for (int i = 0; i < mLanguages->count(); ++i) {
            if (mLanguages->itemData(i).toString() == saved) {
                current = i;
                break;
            }
        }
        // The first item added to an empty combo box becomes current by itself, so -1 has to be
        // set to show that nothing matched.
        mLanguages->setCurrentIndex(current);
    }
    boxLayout->addWidget(mLanguages);
    boxLayout->addSpacing(line);

    auto *note = new QHBoxLayout;
    auto *picture = new QLabel(box);
    picture->setPixmap(pngPixmap(QStringLiteral(":/shareoverlays/invalid")));
    picture->setMaximumWidth(22);
    note->addWidget(picture);
    auto *text = new QLabel(
        tr("For ${PRODUCTNAME} to take your new settings into account, you have to quit and start it again"), box);
    text->setWordWrap(true);
    note->addWidget(text);
    boxLayout->addLayout(note);

    mLayout->addWidget(box);
    mLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mLayout);
}

QString WGeneralOptions::optionTitle()
{
    // The second argument tells translators this text from the group box's "General", so the two
    // can be translated differently.
    return tr("General", "Title of the option");
}

QIcon WGeneralOptions::optionIcon()
{
    QIcon icon;
    icon.addPixmap(pngPixmap(QStringLiteral(":/actions/options.png")), QIcon::Normal, QIcon::Off);
    return icon;
}

QString WGeneralOptions::optionDescription()
{
    return tr("Modify your general settings");
}

// A container that is not a QDialog gets no connection, and apply() is then not called through it.
void WGeneralOptions::connectToContainer(QObject *dialog)
{
    if (auto *container = qobject_cast<QDialog *>(dialog))
        connect(container, &QDialog::accepted, this, &WGeneralOptions::apply);
}

void WGeneralOptions::apply()
{
    // The whole struct is handed over, so each field is set from its control; one left out would
    // carry its default into the settings.
    TGeneralOptions options;
    options.connectAtBoot = mStartup->isChecked();
    options.language = mLanguages->currentIndex() >= 0 ? mLanguages->currentData().toString() : QString();
    // Nothing is reloaded: the new language comes with the next start.
    if (KMain *app = KMain::instance())
        app->setGeneralOptions(options);
}
