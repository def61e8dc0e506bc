#pragma once
#include "widgets/wabstractbutton.h"

#include <QFont>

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

    // The size last worked out and what it was worked out from: the title bar asks for it
    // each time it lays out its buttons, and measuring the text shapes it again each time.
    struct TSizeCache
    {
        QString text;
        qint64 iconKey = 0;
        QFont font;
        QSize size;
    };
    mutable TSizeCache mSizeCache;
};
