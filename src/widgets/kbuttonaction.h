#pragma once
#include <QWidgetAction>

class QAction;

// Shows an action that carries a menu as an instant-popup tool button in a toolbar.
// Only the first button made while none exists passes its choices on to this action's
// trigger(); buttons made beside it do not, so one choice triggers once.
class KButtonAction : public QWidgetAction
{
    Q_OBJECT
public:
    KButtonAction(QObject *parent, QAction *action);

    int buttonCount() const { return mButtons; }

protected:
    QWidget *createWidget(QWidget *parent) override;
    void deleteWidget(QWidget *widget) override;

private:
    int mButtons = 0;
    QAction *mAction = nullptr;
};
