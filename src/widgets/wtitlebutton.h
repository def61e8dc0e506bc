#pragma once
#include "widgets/wabstractbutton.h"

// Extra text button of a window's title bar (for example "Tools"). Its text is plain text.
class WTitleButton : public WAbstractButton
{
    Q_OBJECT
public:
    WTitleButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize iconExtent() const;
};
