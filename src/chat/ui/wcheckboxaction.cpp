/*
 * Makes a new check box, titled with the stored text, for each container.
 */
#include "chat/ui/wcheckboxaction.h"

#include <QCheckBox>

WCheckBoxAction::WCheckBoxAction(const QString &text, QObject *parent)
    : QWidgetAction(parent)
    , mText(text)
{ }

QWidget *WCheckBoxAction::createWidget(QWidget *parent)
{
    return new QCheckBox(mText, parent);
}
