/*
 * Extends the toolkit's line edit with buttons laid over its right end and a hint painted over its
 * empty contents. The constructor makes the buttons and widens the right text margin to hold them;
 * resizeEvent then places them, and each text change shows or hides the clear button. The size
 * hints and the painting both build on those margins, so the buttons' room, the hint's width and
 * the hint's place must change together.
 */
#include "widgets/wlineedit.h"

#include "core/pngpicture.h"
#include "widgets/itempainting.h"
#include "widgets/wlineeditbutton.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <QStylePainter>

WLineEdit::WLineEdit(qint32 kind, QWidget *parent)
    : QLineEdit(parent)
    , mKind(kind)
{
    QMargins margins = textMargins();
    // The search button comes first because its presence decides whether the clear button is the
    // edge button.
    if (mKind == SEARCH) {
        mSearchButton = new WLineEditButton(pngIcon(QStringLiteral(":/wlineedit/search")), true, this);
        mSearchButton->setToolTip(tr("Search"));
        // A click goes out as returnPressed, so listeners can't tell it from the Enter key.
        connect(mSearchButton, &WLineEditButton::clicked, this, &WLineEdit::returnPressed);
        margins.setRight(margins.right() + mSearchButton->sizeHint().width());
    }
    mClearButton = new WLineEditButton(pngIcon(QStringLiteral(":/wlineedit/clear")), !mSearchButton, this);
    mClearButton->setToolTip(tr("Clear"));
    connect(mClearButton, &WLineEditButton::clicked, this, &WLineEdit::clearFromClearButton);
    connect(this, &QLineEdit::textChanged, this, &WLineEdit::showHideClearButton);
    // No textChanged has come yet, so the starting state is set by hand.
    showHideClearButton();
    // Typing never runs under the buttons.
    margins.setRight(margins.right() + mClearButton->sizeHint().width());
    // The clear button's room is kept even while it is hidden, so text doesn't shift when it
    // appears. With buttons 19 pixels wide, a search field gives up 38.
    setTextMargins(margins);
}

void WLineEdit::setHintText(const QString &text)
{
    mHintText = text;
    update();
}

void WLineEdit::setFlat(bool flat)
{
    // Stops a repeated call from adding the 3-pixel margins again.
    if (flat == mFlat)
        return;
    mFlat = flat;
    if (mFlat) {
        setFrame(false);
        QMargins margins = textMargins();
        margins.setLeft(margins.left() + 3);
        margins.setRight(margins.right() + 3);
        setTextMargins(margins);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::transparent);
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    }
    update();
}

bool WLineEdit::isHintShown() const
{
    return text().isEmpty() && !mHintText.isEmpty() && !hasFocus();
}

QSize WLineEdit::minimumSizeHint() const
{
    // Lets a layout squeeze the field far below the toolkit's own minimum.
    return {8, 8};
}

QSize WLineEdit::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    if (!mHintText.isEmpty())
        size.setWidth(qMax(size.width(), hintWidth()));
    return size;
}

int WLineEdit::hintWidth() const
{
    // The toolkit's width holds 17 "x" and 4 pixels; the hint is drawn 4 pixels in from
    // each side of the same room.
    const int room = 17 * fontMetrics().horizontalAdvance(u'x') + 4;
    // With an "x" of 6 pixels and a hint of 150, room is 106 and wanted is 159, so the result is
    // the toolkit's width plus 53. The base sizeHint is named outright because this class's own
    // calls hintWidth and would recurse.
    const int wanted = fontMetrics().horizontalAdvance(mHintText) + 8 + 1;
    return QLineEdit::sizeHint().width() - room + wanted;
}

void WLineEdit::showHideClearButton()
{
    mClearButton->setVisible(!text().isEmpty());
}

void WLineEdit::clearFromClearButton()
{
    // Clearing comes first, so clearClicked listeners are told after the text has gone.
    clear();
    emit clearClicked();
}

void WLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // Places from the right edge inwards: at width 200 the search button starts at 181 and the
    // clear button at 162.
    int x = width();
    for (WLineEditButton *button : {mSearchButton, mClearButton}) {
        if (!button)
            continue;
        const int w = button->sizeHint().width();
        button->setGeometry(x - w, 0, w, height());
        x -= w;
    }
}

void WLineEdit::paintEvent(QPaintEvent *event)
{
    if (mFlat) {
        QStylePainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        // A filter that holds text stands out.
        if (mKind == FILTER && !text().isEmpty())
            option.state |= QStyle::State_On;
        // Painted before the base class, which draws the text on top over a transparent base.
        paintFieldFrame(&painter, option);
    }
    QLineEdit::paintEvent(event);
    if (!isHintShown())
        return;
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    const QMargins margins = textMargins();
    // The style's rectangle leaves out the text margins, so they are taken off here; the 4 pixels
    // a side match those counted in hintWidth.
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                               .adjusted(margins.left() + 4, 0, -(margins.right() + 4), 0);
    QColor colour = palette().color(QPalette::Text);
    colour.setAlpha(92);
    painter.setPen(colour);
    painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(mHintText, Qt::ElideRight, contents.width()));
}
