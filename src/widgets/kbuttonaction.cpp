/*
 * Creates the tool buttons that stand for one action in toolbars and counts them. The count
 * decides when a button's choices are connected to trigger() and when they are disconnected, so
 * each creation must be matched by one deleteWidget().
 */
#include "widgets/kbuttonaction.h"

#include <QToolButton>

KButtonAction::KButtonAction(QObject *parent, QAction *action)
    : QWidgetAction(parent)
    , mAction(action)
{ }

QWidget *KButtonAction::createWidget(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(mAction);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    if (++mButtons == 1)
        connect(button, &QToolButton::triggered, this, &QAction::trigger);
    return button;
}

void KButtonAction::deleteWidget(QWidget *widget)
{
    if (--mButtons == 0) {
        if (auto *button = qobject_cast<QToolButton *>(widget))
            disconnect(button, &QToolButton::triggered, this, &QAction::trigger);
    }
    QWidgetAction::deleteWidget(widget);
}
