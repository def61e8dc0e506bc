#pragma once
#include "widgets/wabstractbutton.h"

// The small icon button inside a line edit's right end (clear, search).
class WLineEditButton : public WAbstractButton
{
    Q_OBJECT
public:
    WLineEditButton(const QIcon &icon, bool edgeButton, QWidget *parent = nullptr);

    bool isEdgeButton() const { return mEdgeButton; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool mEdgeButton;
};
