/*
 * Paints one elided line and settles the tooltip during painting, where it is known whether the
 * text fits.
 */
#include "widgets/wlabel.h"

#include <QPainter>
#include <QTextDocument>

namespace {
// Names come from contacts' shares: a tooltip that might be markup is shown as typed.
QString plainToolTip(const QString &text)
{
    // Other text needs no wrapping, as Qt already shows it plain; here escaping keeps the tags
    // visible and the pre style keeps spaces and line breaks.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
} // namespace

WLabel::WLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WLabel::setText(const QString &text)
{
    if (text == mText)
        return;
    mText = text;
    updateGeometry();
    update();
}

void WLabel::setIndent(int indent)
{
    if (indent == mIndent)
        return;
    mIndent = indent;
    updateGeometry();
    update();
}

QSize WLabel::sizeHint() const
{
    // The 6 are paintEvent's 3 pixels on each side: 100 of text and an indent of 10 ask for 116.
    return {fontMetrics().horizontalAdvance(mText) + mIndent + 6, fontMetrics().height() + 3};
}

void WLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(mIndent + 3, 0, -3, 0);
    const QString shown = fontMetrics().elidedText(mText, Qt::ElideRight, r.width());
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // An empty string removes the tooltip once the text fits again.
    setToolTip(shown != mText ? plainToolTip(mText) : QString());
}
