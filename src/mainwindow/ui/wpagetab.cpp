/*
 * Builds the one layout a page gets; setToolBarAndView() is for a single call, as Qt refuses a
 * widget a second layout.
 */
#include "mainwindow/ui/wpagetab.h"

#include <QVBoxLayout>

WPageTab::WPageTab(QWidget *parent)
    : QWidget(parent)
{ }

WPageTab::~WPageTab() = default;

void WPageTab::setToolBarAndView(QWidget *toolBar, QWidget *view)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view);
    setFocusProxy(view);
}
