#include "widgets/framepainting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {
constexpr int kShadow = kFrameShadow;
constexpr int kCornerBox = 10; // square at each corner that holds the whole rounded corner
constexpr qreal kRadius = 4.5;
constexpr int kHighlightCorner = 24; // width at each side of the title bar's highlight corners

// Within a corner's square, a small rounded rectangle with the same corner gives the same
// pixels as the whole one (corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right).
QRectF cornerShape(const QRectF &whole, int corner)
{
    QRectF part(whole.topLeft(), QSizeF(2 * kCornerBox, 2 * kCornerBox));
    if (corner & 1)
        part.moveRight(whole.right());
    if (corner & 2)
        part.moveBottom(whole.bottom());
    return part;
}
} // namespace

bool paintsDevicePixels(const QPainter *painter)
{
    const QTransform &transform = painter->deviceTransform();
    return transform.type() <= QTransform::TxTranslate && std::floor(transform.dx()) == transform.dx()
        && std::floor(transform.dy()) == transform.dy();
}

void paintFrame(QPainter *painter, const QRect &window, const QRect &covered, bool maximized)
{
    QRectF r = QRectF(window).translated(0.5, 0.5);
    QLinearGradient background(r.topLeft(), r.bottomLeft());
    background.setColorAt(0, QColor(237, 237, 237));
    background.setColorAt(1, QColor(224, 224, 224));
    const QBrush fill(background);
    if (maximized) {
        if (!covered.isEmpty())
            painter->setClipRegion(QRegion(window).subtracted(covered));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(fill);
        painter->setPen(Qt::black);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    r.adjust(kShadow, kShadow, -kShadow, -kShadow);
    // The edge, then the shade rings outwards, one pixel apart.
    QRectF rings[kShadow + 1] = {r.adjusted(0, 0, -1, -1)};
    QBrush ringBrushes[kShadow + 1] = {QBrush(Qt::black)};
    const int alphas[kShadow] = {80, 48, 16};
    for (int i = 1; i <= kShadow; ++i) {
        rings[i] = rings[i - 1].adjusted(-1, -1, 1, 1);
        QLinearGradient shade(rings[i].topLeft(), rings[i].bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, qMax(0, alphas[i - 1] - 31)));
        shade.setColorAt(1, QColor(0, 0, 0, alphas[i - 1] + 15));
        ringBrushes[i] = QBrush(shade);
    }

    // A window too small for four corner squares apart, or a scaled screen, is drawn in one
    // piece.
    const int w = window.width();
    const int h = window.height();
    const int box = kCornerBox;
    const bool whole = w < 3 * box || h < 3 * box || !paintsDevicePixels(painter);
    const QRect corners[4] = {
        whole ? window : QRect(window.left(), window.top(), box, box),
        QRect(window.right() + 1 - box, window.top(), box, box),
        QRect(window.left(), window.bottom() + 1 - box, box, box),
        QRect(window.right() + 1 - box, window.bottom() + 1 - box, box, box),
    };
    const int cornerCount = whole ? 1 : 4;
    if (!whole) {
        // The fill covers whole pixels from one pixel inside the edge; the edge's own pixels
        // are the edge's colour.
        const int in = kShadow + 1;
        QRegion inside(window.adjusted(in, in, -in, -in));
        for (const QRect &corner : corners)
            inside -= corner;
        if (!covered.isEmpty())
            inside -= covered;
        for (const QRect &part : inside)
            painter->fillRect(part, fill);
        for (int i = 0; i <= kShadow; ++i) {
            const int at = kShadow - i;
            const QRect across(window.left() + box, 0, w - 2 * box, 1);
            const QRect down(0, window.top() + box, 1, h - 2 * box);
            painter->fillRect(across.translated(0, window.top() + at), ringBrushes[i]);
            painter->fillRect(across.translated(0, window.bottom() - at), ringBrushes[i]);
            painter->fillRect(down.translated(window.left() + at, 0), ringBrushes[i]);
            painter->fillRect(down.translated(window.right() - at, 0), ringBrushes[i]);
        }
    }

    painter->setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < cornerCount; ++k) {
        const QRect &corner = corners[k];
        auto shape = [&](const QRectF &outline) { return whole ? outline : cornerShape(outline, k); };
        const QRegion fillArea = covered.isEmpty() ? QRegion(corner) : QRegion(corner).subtracted(covered);
        if (!fillArea.isEmpty()) {
            painter->setClipRegion(fillArea);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(shape(rings[0]), kRadius, kRadius);
        }
        // Only the fill keeps out of the covered area: the rings are drawn unclipped.
        painter->setClipRect(corner);
        painter->setBrush(Qt::NoBrush);
        for (int i = 0; i <= kShadow; ++i) {
            painter->setPen(QPen(ringBrushes[i], 1));
            painter->drawRoundedRect(shape(rings[i]), kRadius, kRadius);
        }
    }
    painter->setClipping(false);
}

void paintTitleBarTop(QPainter *painter, const QSize &bar)
{
    const int w = bar.width();
    const int h = bar.height();
    QRectF r = QRectF(QRect(QPoint(0, 0), bar)).translated(0.5, 0.5);
    r.setBottom(h * 4 / 10);
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor light(248, 248, 248);
    painter->setPen(light);
    painter->setBrush(light);
    const QRectF highlight = r.adjusted(2, -20, -3, 0);
    // The highlight's lower corners lie within kHighlightCorner pixels of the sides;
    // between them it is whole rows of its colour down to its lower edge, whose line of
    // lower half-pixels is the one antialiased part.
    const int edgeRow = h * 4 / 10;
    const int side = kHighlightCorner;
    const bool pieces = paintsDevicePixels(painter);
    if (!pieces || w < 3 * side || edgeRow >= h) {
        painter->drawRoundedRect(highlight, 20, 16);
    } else {
        painter->setClipRect(QRect(0, 0, side, h));
        painter->drawRoundedRect(highlight, 20, 16);
        painter->setClipRect(QRect(w - side, 0, side, h));
        painter->drawRoundedRect(highlight, 20, 16);
        painter->setClipping(false);
        painter->fillRect(QRect(side, 0, w - 2 * side, edgeRow), light);
        painter->setClipRect(QRect(side, edgeRow, w - 2 * side, 1));
        painter->drawLine(QPointF(highlight.left() + 20, highlight.bottom()),
                          QPointF(highlight.right() - 20, highlight.bottom()));
        painter->setClipping(false);
    }

    // The window's edge and a light line inside it run down the bar's sides; their lower
    // corners lie far below the bar.
    const QRectF rings[2] = {r.adjusted(0, 0, -1, 128), r.adjusted(1, 1, -2, 128)};
    const QColor colours[2] = {Qt::black, QColor(237, 237, 237)};
    const int box = kCornerBox;
    painter->setBrush(Qt::NoBrush);
    if (!pieces || w < 3 * box || rings[0].bottom() - 2 * box < h) {
        for (int i = 0; i < 2; ++i) {
            painter->setPen(colours[i]);
            painter->drawRoundedRect(rings[i], kRadius, kRadius);
        }
        return;
    }
    for (int i = 0; i < 2; ++i) {
        painter->fillRect(QRect(box, i, w - 2 * box, 1), colours[i]);
        painter->fillRect(QRect(i, box, 1, h - box), colours[i]);
        painter->fillRect(QRect(w - 1 - i, box, 1, h - box), colours[i]);
    }
    for (int k = 0; k < 2; ++k) {
        painter->setClipRect(QRect(k ? w - box : 0, 0, box, box));
        for (int i = 0; i < 2; ++i) {
            painter->setPen(colours[i]);
            painter->drawRoundedRect(cornerShape(rings[i], k), kRadius, kRadius);
        }
    }
    painter->setClipping(false);
}
