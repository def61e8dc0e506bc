#pragma once
#include "widgets/wabstractbutton.h"

// A page button of a tab dialog: a tab down the left side of the content panel, open
// towards the panel while its page shows.
class WTabDialogButton : public WAbstractButton
{
    Q_OBJECT
public:
    WTabDialogButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBackground(QPainter &painter, const QRectF &r, const QColor (&stops)[4], qreal alpha) const;
};
