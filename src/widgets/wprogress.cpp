/*
 * Paints a busy overlay on top of its parent, animated by a single 40 ms timer. start, finish and
 * fadeOut pick a state; each tick then moves four opacities one step towards that state's targets,
 * and paintEvent draws from them. The timer lives only while the overlay is shown, and an event
 * filter on the parent keeps the overlay fitted to it. When the veil has faded to nothing the
 * overlay hides itself and emits fadedOut. The range and value feed a bar that is drawn in the
 * RUNNING state alone.
 */
#include "widgets/wprogress.h"

#include "widgets/itempainting.h"

#include <QEvent>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimerEvent>

namespace {
const QColor kOrange(253, 170, 50);

// Steps of 0.05 or 0.2 must land on 0 and 1 exactly, or a fade would take a step more.
double step(double value, double delta)
{
    // The clamp handles overshoot; the two snaps below handle rounding remainders such as 1e-16.
    // timerEvent compares mOpacity with 0.0 exactly and depends on this.
    const double v = qBound(0.0, value + delta, 1.0);
    if (v < 1e-9)
        return 0.0;
    if (v > 1.0 - 1e-9)
        return 1.0;
    return v;
}
} // namespace

WProgress::WProgress(QWidget *parent)
    : QWidget(parent)
{
    // A parent is required: it is dereferenced here and in fitToParent, with no check for null.
    parent->installEventFilter(this);
    fitToParent();
    hide();
}

WProgress::~WProgress()
{
    if (mTimer != -1)
        killTimer(mTimer);
}

void WProgress::fitToParent()
{
    // The parent's contents margins stay uncovered: a 200 x 100 parent with margins of 10 gets an
    // overlay of 180 x 80 at (10, 10).
    setGeometry(parentWidget()->rect().marginsRemoved(parentWidget()->contentsMargins()));
}

int WProgress::spinnerRadius() const
{
    // Low overlays get a smaller ring: a height of 40 gives 20, while 64 and more give 32.
    return qMin(32, height() / 2);
}

void WProgress::start(const QString &text)
{
    mText = text;
    // While running, a new call changes the text and leaves the animation undisturbed. The first
    // call skips this block too, as mState begins as RUNNING and the member defaults equal the
    // values set here. After finish or fadeOut the overlay jumps back to full strength.
    if (mState != RUNNING) {
        mTick = 0;
        mState = RUNNING;
        mOpacity = 1.0;
        mTextOpacity = 1.0;
        mSpinnerOpacity = 1.0;
        mFinishOpacity = 0.0;
    }
    show();
    raise();
    update();
}

void WProgress::finish(const QString &text)
{
    // The opacities are left alone, so the running text and ring fade out under the final text
    // over the next ticks. mText must stay set for that.
    mFinishText = text;
    mState = FINISHED;
    show();
    raise();
    update();
}

void WProgress::fadeOut()
{
    // This does not show the overlay. While it is hidden no timer runs, so fadedOut does not come
    // until it has been shown and faded.
    mState = FADING_OUT;
    update();
}

void WProgress::setRange(int minimum, int maximum)
{
    mMinimum = minimum;
    // A maximum below the minimum gives an empty range: (5, 3) becomes 5 to 5 and hasBar turns
    // false.
    mMaximum = qMax(minimum, maximum);
    mValue = qBound(mMinimum, mValue, mMaximum);
    update();
}

void WProgress::setValue(int value)
{
    mValue = qBound(mMinimum, value, mMaximum);
    update();
}

bool WProgress::eventFilter(QObject *watched, QEvent *event)
{
    // The filter just watches: the event is passed on, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToParent();
    return QWidget::eventFilter(watched, event);
}

void WProgress::showEvent(QShowEvent *event)
{
    // An id of -1 means no timer; the test keeps a second one from being started and the first
    // from being lost.
    if (mTimer == -1)
        mTimer = startTimer(40);
    QWidget::showEvent(event);
}

void WProgress::hideEvent(QHideEvent *event)
{
    if (mTimer != -1) {
        killTimer(mTimer);
        mTimer = -1;
    }
    QWidget::hideEvent(event);
}

void WProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // The tick turns the ring by one dot, so a full turn takes 12 ticks, nominally 480 ms.
    ++mTick;
    switch (mState) {
    case RUNNING:
        mOpacity = step(mOpacity, 0.2);
        mTextOpacity = step(mTextOpacity, 0.2);
        mSpinnerOpacity = step(mSpinnerOpacity, 0.2);
        mFinishOpacity = step(mFinishOpacity, -0.2);
        break;
    case FINISHED:
        // The cross-fade takes ten ticks from full strength, about 400 ms.
        mOpacity = step(mOpacity, 0.1);
        mTextOpacity = step(mTextOpacity, -0.1);
        mSpinnerOpacity = step(mSpinnerOpacity, -0.1);
        mFinishOpacity = step(mFinishOpacity, 0.1);
        break;
    default:
        // The veil outlasts what it carries: from 1.0 it needs 20 ticks, about 800 ms, while texts
        // and ring are gone after five.
        mOpacity = step(mOpacity, -0.05);
        mTextOpacity = step(mTextOpacity, -0.2);
        mSpinnerOpacity = step(mSpinnerOpacity, -0.2);
        mFinishOpacity = step(mFinishOpacity, -0.2);
        if (mOpacity == 0.0) {
            // Hiding comes before the signal, so hideEvent has already stopped the timer. A slot
            // may therefore call start at once, and showEvent gives it a new timer.
            hide();
            emit fadedOut();
            return;
        }
        break;
    }
    update();
}

void WProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = spinnerRadius();

    const QBrush veil = palette().brush(backgroundRole());
    const QPixmap texture = veil.texture();
    // Without an opaque texture the veil is the plain window colour, whose alpha can be set
    // directly.
    if (texture.isNull() || texture.hasAlphaChannel()) {
        QColor colour = palette().color(QPalette::Window);
        colour.setAlphaF(float(mOpacity));
        painter.fillRect(rect(), colour);
    } else {
        // A texture brush has no alpha to set, so it is painted at full strength into a pixmap
        // first. DestinationIn then scales the pixmap's alpha by that of the fill: an mOpacity of
        // 0.5 gives int(127.5) = 127.
        QPixmap faded(size());
        faded.fill(Qt::transparent);
        QPainter fp(&faded);
        fp.setCompositionMode(QPainter::CompositionMode_Source);
        fp.fillRect(faded.rect(), veil);
        fp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fp.fillRect(faded.rect(), QColor(0, 0, 0, int(mOpacity * 255)));
        fp.end();
        painter.drawPixmap(0, 0, faded);
    }

    QFont bold;
    bold.setBold(true);
    painter.setFont(bold);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    // Measures the text as wrapped in the width left beside the ring, 68 pixels less than the
    // widget at a radius of 32.
    const QRect b = painter.fontMetrics().boundingRect(rect().adjusted(0, 0, -(2 * radius + 4), 0), flags, mText);

    painter.save();
    // Ring and text are centred as one group. With width 400, radius 32 and a text 100 wide, the
    // ring's centre is at 148 and the text starts at 184, so the group spans 116 to 284.
    painter.translate(QPointF(width() / 2.0, height() / 2.0) + QPointF(-b.width() / 2.0 - 2, 0));
    paintSpinner(painter, radius);
    painter.restore();

    QColor colour = kOrange;
    colour.setAlphaF(float(mTextOpacity));
    painter.setPen(colour);
    QRect textRect = rect();
    textRect.setLeft(width() / 2 + radius - b.width() / 2 + 2);
    painter.drawText(textRect, flags, mText);

    // hasBar also guards the division below, as it holds only when the maximum exceeds the
    // minimum. A value of 50 in 0 to 200 fills 0.25.
    if (hasBar() && mState == RUNNING) {
        const int barWidth = qMin(width() - 24, 240);
        const QRect bar((width() - barWidth) / 2, height() / 2 + radius + 8, barWidth, 12);
        painter.setOpacity(mTextOpacity);
        paintProgressBar(&painter, bar, double(mValue - mMinimum) / (mMaximum - mMinimum), QColor(Qt::green));
        painter.setOpacity(1.0);
    }

    colour.setAlphaF(float(mFinishOpacity));
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, mFinishText);
}

void WProgress::paintSpinner(QPainter &painter, int radius) const
{
    painter.setPen(Qt::NoPen);
    for (int i = 11; i >= 0; --i) {
        const QPointF q = QLineF::fromPolar(radius - 6, i * 30).p2();
        // c runs from 12 for the leading dot down to 1 and sets both size and opacity. At tick 0
        // dot 0 leads, at tick 1 dot 11, so the ring turns clockwise. The largest dot has radius
        // 6, which is why the centres lie at radius - 6.
        const int c = 12 - ((i + mTick) % 12);
        painter.setOpacity(c / 12.0 * mSpinnerOpacity);
        const int e = c / 2;

        // The gradient starts at the dot's lower edge and reaches across its height, so the dot
        // glows yellow below and reddens towards the top.
        QRadialGradient dot(q + QPointF(0, e), c, q + QPointF(0, e));
        dot.setColorAt(0, QColor(255, 255, 0));
        dot.setColorAt(0.8, QColor(253, 159, 19));
        dot.setColorAt(1, QColor(227, 45, 45));
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(q - QPointF(e, e), q + QPointF(e, e)));

        QLinearGradient gloss(q - QPointF(0, e), q + QPointF(0, e));
        gloss.setColorAt(0, QColor(255, 255, 255, 230));
        // The stops at 0.45 and 0.46 nearly touch, which gives the gloss a sharp lower edge.
        gloss.setColorAt(0.45, QColor(255, 255, 255, 115));
        gloss.setColorAt(0.46, QColor(255, 255, 255, 0));
        gloss.setColorAt(1, QColor(255, 255, 255, 89));
        painter.setBrush(gloss);
        painter.drawEllipse(QRectF(q - QPointF(0.8 * e, 0.8 * e), q + QPointF(0.8 * e, 0.8 * e)));
    }
    painter.setOpacity(1.0);
}
