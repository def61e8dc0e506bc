#pragma once
#include <QWidgetAction>

// A tool-bar action shown as a check box with the action's text.
class WCheckBoxAction : public QWidgetAction
{
    Q_OBJECT
public:
    WCheckBoxAction(const QString &text, QObject *parent);

protected:
    QWidget *createWidget(QWidget *parent) override;

private:
    QString mText;
};
