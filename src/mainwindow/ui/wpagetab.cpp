#include "mainwindow/ui/wpagetab.h"

WPageTab::WPageTab(QWidget *parent)
    : QWidget(parent)
{ }

WPageTab::~WPageTab() = default;
