/*
 * Shows one centred, greyed text whatever the path; setPath() just stores the latest path and
 * argument and counts the calls, repeated paths included.
 */
#include "mainwindow/ui/wpageunavailable.h"

#include <QLabel>
#include <QVBoxLayout>

WPageUnavailable::WPageUnavailable(QWidget *parent)
    : WPageTab(parent)
{
    auto *label = new QLabel(tr("This page is not in this version yet."), this);
    label->setEnabled(false);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void WPageUnavailable::setPath(const QString &path, const QVariant &argument)
{
    mLastPath = path;
    mLastArgument = argument;
    ++mPathCount;
}
