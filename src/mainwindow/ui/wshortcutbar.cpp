/*
 * Lays out buttons in a row and mirrors a QAction onto each. track() records the pair in mButtons
 * and listens to the action's changed signal, on which updateButton() copies the action's state to
 * its button. fitButtons() then decides which buttons have room for their text; it runs again on a
 * resize. mLayout gives the order of the buttons and mButtons the action behind each, so a button
 * has to be in both.
 */
#include "mainwindow/ui/wshortcutbar.h"

#include "widgets/wbarbutton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

WShortcutBar::WShortcutBar(QWidget *parent)
    : QWidget(parent)
    , mLayout(new QHBoxLayout(this))
{
    mLayout->setContentsMargins(1, 1, 4, 1);
    // fitButtons() adds up button widths and margins without any gaps, so a spacing other than 0
    // would have to be counted there.
    mLayout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

WShortcutBar::~WShortcutBar() = default;

// Hands the button back through made, so that the calling template can connect its click to the
// receiver's slot. The action carries the state the button follows; the click does not pass
// through it.
QAction *WShortcutBar::makeButton(const QIcon &icon, const QString &text, qint32 flags, bool externalLink,
                                  WBarButton **made)
{
    auto *button = new WBarButton(icon, text, flags, this);
    button->setExternalLink(externalLink);
    auto *action = new QAction(icon, text, this);
    track(button, action);
    *made = button;
    return action;
}

void WShortcutBar::addAction(QAction *action, qint32 flags, bool externalLink)
{
    auto *button = new WBarButton(action->icon(), action->text(), flags, this);
    button->setToolTip(action->toolTip());
    button->QWidget::addAction(action);
    button->setExternalLink(externalLink);
    // The signal itself, not trigger(): a checkable action is not toggled by the bar.
    connect(button, &QAbstractButton::clicked, action, &QAction::triggered);
    track(button, action);
    // changed() reports later changes only, so the state the action already has is copied here.
    button->setEnabled(action->isEnabled());
    button->setVisible(action->isVisible());
    fitButtons();
}

void WShortcutBar::track(WBarButton *button, QAction *action)
{
    mButtons.insert(button, action);
    connect(action, &QAction::changed, this, &WShortcutBar::updateButton);
    mLayout->addWidget(button);
}

void WShortcutBar::addStretch()
{
    mLayout->addStretch();
}

WBarButton *WShortcutBar::button(QAction *action) const
{
    return static_cast<WBarButton *>(mButtons.key(action, nullptr));
}

QList<QAction *> WShortcutBar::shortcutActions() const
{
    QList<QAction *> actions;
    for (int i = 0; i < mLayout->count(); ++i) {
        // A stretch is a layout item without a widget and is skipped.
        if (QWidget *widget = mLayout->itemAt(i)->widget())
            actions << mButtons.value(widget);
    }
    return actions;
}

void WShortcutBar::updateButton()
{
    // Works from sender(), so it has to run as a slot of the action's signal; a direct call finds
    // no action and does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    WBarButton *shown = action ? button(action) : nullptr;
    if (!shown)
        return;
    shown->setText(action->text());
    shown->setIcon(action->icon());
    shown->setToolTip(action->toolTip());
    shown->setEnabled(action->isEnabled());
    shown->setVisible(action->isVisible());
    shown->updateGeometry();
    fitButtons();
}

void WShortcutBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

void WShortcutBar::fitButtons()
{
    // First adds up the width with every text shown, then drops texts from the right until the sum
    // fits. Three buttons of 40 plus 60 for text need 300; in a room of 200 the third goes to 240
    // and the second to 180, so only the first keeps its text.
    QList<WBarButton *> buttons;
    int needed = 0;
    for (int i = 0; i < mLayout->count(); ++i) {
        auto *button = qobject_cast<WBarButton *>(mLayout->itemAt(i)->widget());
        if (!button || button->isHidden())
            continue;
        buttons << button;
        needed += button->minimumSizeHint().width() + button->textExtent();
    }
    const QMargins margins = mLayout->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        WBarButton *button = buttons.at(i);
        const bool shown = needed <= room;
        if (!shown)
            needed -= button->textExtent();
        button->setTextShown(shown);
        const QAction *action = mButtons.value(button);
        // Taken from the action, not from the button, whose tool tip may already have the text put
        // in front by an earlier pass.
        const QString tip = action ? action->toolTip() : QString();
        button->setToolTip(shown || tip == button->text() || tip.isEmpty() ? tip : button->text() + u'\n' + tip);
    }
}

void WShortcutBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 2, 0, height() - 1);
    gradient.setColorAt(0, QColor(245, 245, 245));
    gradient.setColorAt(0.43, QColor(230, 230, 230));
    gradient.setColorAt(0.44, QColor(178, 178, 178));
    gradient.setColorAt(1, QColor(237, 237, 237));
    painter.setPen(QColor(176, 176, 176));
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()).translated(0.5, 0.5).adjusted(0, 0, -1, -1), 4.5, 4.5);
}
