/*
 * Stacks labels and fields in the order of the addRow() calls and makes each field its label's
 * buddy where the label is a QLabel; another kind of label is added without one.
 */
#include "widgets/kdialoglayout.h"

#include <QLabel>

KDialogLayout::KDialogLayout(QWidget *parent)
    : QVBoxLayout(parent)
{ }

void KDialogLayout::addRow(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    addWidget(label);
    addWidget(field);
}

void KDialogLayout::addRow(QWidget *label, QWidget *field)
{
    if (auto *l = qobject_cast<QLabel *>(label))
        l->setBuddy(field);
    addWidget(label);
    addWidget(field);
}

void KDialogLayout::addRow(QWidget *widget)
{
    addWidget(widget);
}
