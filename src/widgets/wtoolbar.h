#pragma once
#include <QToolBar>

// The tool bar of pages and inputs: fixed, 16-pixel icons, on its own light gradient.
class WToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit WToolBar(QWidget *parent = nullptr);
    WToolBar(Qt::ToolButtonStyle style, QWidget *parent = nullptr);

    // A small gap between groups of buttons.
    void addSpace();

protected:
    void paintEvent(QPaintEvent *event) override;
};
