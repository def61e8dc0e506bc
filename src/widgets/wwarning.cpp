/*
 * Paints a one-line or wrapped warning as a gradient strip, either drawing the sign and text
 * itself or leaving both to a child link button. setClickable() makes that button at first need
 * and afterwards only shows or hides it, while setText() keeps both copies of the text equal. The
 * height depends on the width because the text wraps, so changes of text, width or visibility lead
 * back to fitLink(), which caps the strip at the link's height, and sizeHint() reports the height
 * to the layout.
 */
#include "widgets/wwarning.h"

#include "core/pngpicture.h"
#include "widgets/wlinkbutton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace {
constexpr int kTextLeft = 24;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
} // namespace

WWarning::WWarning(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WWarning::setText(const QString &text)
{
    if (text == mText)
        return;
    mText = text;
    if (mLinkButton)
        mLinkButton->setText(text);
    // The cap is renewed before the layout is told, so that it doesn't lay the strip out under the
    // old text's limit.
    fitLink();
    updateGeometry();
    update();
}

void WWarning::setClickable(bool clickable)
{
    if (clickable == mClickable)
        return;
    if (clickable && !mLinkButton) {
        mLinkButton = new WLinkButton(pngIcon(QStringLiteral(":/icons/warning_16x16.png")), mText, this);
        mLinkButton->setWordWrap(true);
        mLinkButton->setContentsMargins(4, 0, 0, 0);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mLinkButton);
        setContentsMargins(0, 0, 0, 0);
        connect(mLinkButton, &WLinkButton::clicked, this, &WWarning::clicked);
    }
    mClickable = clickable;
    // The link stays made; unclickable, the strip shows the text itself again.
    mLinkButton->setVisible(clickable);
    // The cap belongs to the link; without lifting it, the self-painted text would stay limited to
    // the link's last height.
    if (clickable)
        fitLink();
    else
        setMaximumHeight(QWIDGETSIZE_MAX);
    updateGeometry();
    update();
}

QSize WWarning::sizeHint() const
{
    QRect r;
    // A hidden link still gives the height, which works because setText() keeps its text current.
    if (mLinkButton) {
        r = QRect(kTextLeft, 0, width(), mLinkButton->sizeHint().height());
    } else {
        const QRect within = rect().adjusted(kTextLeft, 0, 0, 0);
        r = fontMetrics().boundingRect(within, kTextFlags, mText);
    }
    // At least 20 high: a text 15 high gives 20, one of 45 gives 45.
    return {r.width() + kTextLeft, qMax(20, r.height())};
}

void WWarning::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height follows the text as it wraps at the new width.
    fitLink();
    if (event->size() != sizeHint())
        updateGeometry();
}

void WWarning::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitLink();
}

void WWarning::fitLink()
{
    // A clickable strip is as high as its link, whose height follows the wrapped text: the
    // cap is measured anew, or a longer text could never make the strip grow.
    if (!mLinkButton || !mClickable)
        return;
    mLinkButton->updateGeometry();
    setMaximumHeight(mLinkButton->sizeHint().height());
}

void WWarning::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The outline is drawn one pixel past the rectangle's width and height, so a strip 100 wide
    // needs 99 here to keep its right edge visible.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, QColor(QStringLiteral("#FFFEF4")));
    gradient.setColorAt(1, QColor(QStringLiteral("#FEFAD6")));
    painter.setPen(QColor(244, 225, 207));
    painter.setBrush(gradient);
    painter.drawRect(r);
    // The link paints its own sign and text over this background; going on would draw them twice.
    if (mClickable)
        return;
    const QPixmap sign = pngPixmap(QStringLiteral(":/icons/warning_16x16.png"));
    const QSizeF size = sign.deviceIndependentSize();
    // Centred by logical size, which holds on high-density screens: a sign 16 high in a strip 30
    // high starts at y = 7.
    painter.drawPixmap(QPointF(4, (height() - size.height()) / 2), sign);
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter.drawText(rect().adjusted(kTextLeft, 0, 0, 0), kTextFlags, mText);
}
