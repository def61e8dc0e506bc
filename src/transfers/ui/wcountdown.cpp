/*
 * A one-second timer lowers mSeconds from 30, and each tick redraws the label and the bar until
 * the dialog accepts itself. The timer starts when the dialog is shown, not when it is built, so a
 * dialog nobody has seen does not count.
 */
#include "transfers/ui/wcountdown.h"

#include "core/kmainservices.h"
#include "core/pngpicture.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

WCountDown::WCountDown(QWidget *parent)
    : WDialog(QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
{
    mTimer.setInterval(1000);
    mLabel = new QLabel(this);
    mLabel->setTextFormat(Qt::PlainText);
    mBar = new QProgressBar(this);
    mBar->setRange(0, Seconds);
    mBar->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mLabel);
    layout->addWidget(mBar);

    setPixmap(pngPixmap(QStringLiteral(":/wdialog/shutdown.png")));
    setTitle(tr("Computer Shutdown"));
    setSubTitle(tr("Shutdown of the computer planned"));
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WCountDown::reject);
    connect(&mTimer, &QTimer::timeout, this, &WCountDown::onTimeout);
    showText();
}

QString WCountDown::text() const
{
    return mLabel->text();
}

void WCountDown::showEvent(QShowEvent *event)
{
    WDialog::showEvent(event);
    // Showing the dialog again restarts the current second but keeps the count reached so far.
    mTimer.start();
    showText();
}

void WCountDown::showText()
{
    mLabel->setText(tr("Your computer will shut down in %n seconds", nullptr, mSeconds));
    // The bar fills as time runs out: with 22 seconds left it stands at 8 of 30.
    mBar->setValue(Seconds - mSeconds);
}

void WCountDown::onTimeout()
{
    --mSeconds;
    // Returns before the text and the sound, so zero is not displayed and the beeps fall on 5, 4,
    // 3, 2 and 1.
    if (mSeconds <= 0) {
        mTimer.stop();
        accept();
        return;
    }
    showText();
    if (mSeconds <= 5) {
        if (KMainServices *services = KMainServices::instance())
            services->playSound(QStringLiteral("beep"));
    }
}
