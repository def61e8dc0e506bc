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
    // Puts actions in place of everything after separator, which then ends the bar before
    // them: the fixed buttons of a page stay, the buttons of its selection change.
    void replaceActionsAfter(QAction *separator, const QList<QAction *> &actions);

protected:
    void paintEvent(QPaintEvent *event) override;
};
