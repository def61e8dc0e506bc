/*
 * Lays out, paints and fades a frameless dialog. The constructor computes base margins, a header
 * height and a button area height; applyMargins() turns them into contents margins, and painting,
 * dragging and the placing of the button box use the same values. Closing takes two passes: done()
 * on a visible dialog stores the result and starts the fade-out, whose end calls finishDone(),
 * which hides the dialog and calls done() again. Progress calls are counted, so the overlay ends
 * when as many ends as starts have come.
 */
#include "widgets/wdialog.h"

#include "widgets/framepainting.h"
#include "widgets/wprogress.h"
#include "widgets/wtitlebutton.h"
#include "widgets/wwindowtitle.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// Asks for the whole of its pages (a plain scroll area caps its wish at 24 lines of text),
// and for their width at least: the pages scroll up and down, sideways only where the
// screen is narrower than they are.
class KDialogPageScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const int f = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        QSize size = QScrollArea::minimumSizeHint();
        // The width of the vertical scroll bar is added, so that its appearance does not take room
        // from the pages and force sideways scrolling too.
        if (widget())
            size.setWidth(
                qMax(size.width(),
                     widget()->minimumSizeHint().width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width()));
        return size;
    }
};
} // namespace

WDialog::WDialog(QWidget *parent, qint32 flags)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, flags)
{ }

WDialog::WDialog(QDialogButtonBox::StandardButtons buttons, QWidget *parent, qint32 flags)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    mFadeIn.setDuration(300);
    connect(&mFadeIn, &QTimeLine::valueChanged, this, &WDialog::setOpacity);
    mFadeOut.setDuration(200);
    // Running backward, the timeline gives values from 1 down to 0, so the same setOpacity() slot
    // serves both fades.
    mFadeOut.setDirection(QTimeLine::Backward);
    mFadeOut.setEasingCurve(QEasingCurve::OutCurve);
    connect(&mFadeOut, &QTimeLine::valueChanged, this, &WDialog::setOpacity);
    connect(&mFadeOut, &QTimeLine::finished, this, &WDialog::finishDone);

    mFlags = flags;
    if (mFlags & MODAL)
        setModal(true);
    if (mFlags & DELETE_ON_CLOSE)
        setAttribute(Qt::WA_DeleteOnClose);
    if (mFlags & NO_BUTTONS)
        buttons = {};
    // An empty button set counts as the flag, so later code need test only mFlags.
    if (!buttons)
        mFlags |= NO_BUTTONS;

    mButtonBox = new QDialogButtonBox(buttons, Qt::Horizontal, nullptr);
    mStandardButtons = buttons;

    mWindowTitle = new WWindowTitle(this);
    // The panel is painted opaque over the frame, edge included.
    mWindowTitle->setCoveredArea([this] { return panelRect(); });
    const QMargins m = contentsMargins();
    // The extra pixel on each side makes room for the panel's edge, which panelRect() puts just
    // outside the content. It is read before applyMargins() enlarges the contents margins.
    mMargins = QMargins(m.left() + 1, m.top() + 1, m.right() + 1, m.bottom() + 1);

    // One line of title, one line of subtitle and two pixels of space.
    mHeaderHeight = QFontMetrics(titleFont()).lineSpacing() + fontMetrics().lineSpacing() + 2;
    mExtraMargin = (mFlags & WIDE_MARGINS) ? 24 : 0;
    mButtonAreaHeight = (mFlags & NO_BUTTONS) ? 0 : mButtonBox->sizeHint().height() + mMargins.bottom();
    applyMargins();
}

// With a 400x300 dialog, margins of 10, a header of 40, a button area of 35 and no left extra, the
// content is 380x205 at (10, 50); grown by a pixel all round, the panel is 382x207 at (9, 49).
QRect WDialog::panelRect() const
{
    return rect()
        .adjusted(mMargins.left() + mLeftExtra, mMargins.top() + mHeaderHeight, -mMargins.right(),
                  -(mMargins.bottom() + mButtonAreaHeight))
        .adjusted(-1, -1, 1, 1);
}

WDialog::~WDialog()
{
    // The box has no parent until the dialog is first shown, so a dialog that never was shown must
    // delete it here.
    delete mButtonBox;
}

void WDialog::retranslate() { }

QStackedLayout *WDialog::makePageStack()
{
    // Installs itself as the dialog's layout, so the dialog must not have one yet.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new KDialogPageScroll(this);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *pages = new QWidget;
    auto *stack = new QStackedLayout(pages);
    scroll->setWidget(pages);
    // The white panel painted under the pages shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the widget it is given.
    pages->setAutoFillBackground(false);
    outer->addWidget(scroll);
    return stack;
}

void WDialog::applyMargins()
{
    setContentsMargins(mMargins.left() + mLeftExtra + mExtraMargin, mMargins.top() + mHeaderHeight + mExtraMargin,
                       mMargins.right() + mExtraMargin, mMargins.bottom() + mButtonAreaHeight + mExtraMargin);
}

void WDialog::setTitle(const QString &title)
{
    if (title == mTitle)
        return;
    mTitle = title;
    setWindowTitle(title);
    update();
}

void WDialog::setSubTitle(const QString &subTitle)
{
    if (subTitle == mSubTitle)
        return;
    mSubTitle = subTitle;
    // Marks the width as unknown; painting elides the text until sizeHint() measures it again.
    mSubTitleAdvance = -1;
    update();
}

void WDialog::setPixmap(const QPixmap &pixmap)
{
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    setSideWidget(label);
}

// The dialog becomes the widget's parent and deletes the one it replaces; null just removes the
// old one.
void WDialog::setSideWidget(QWidget *widget)
{
    delete mSideWidget;
    mSideWidget = widget;
    if (!widget)
        return;
    widget->setParent(this);
    // With a left margin of 10 and a widget 64 wide, the widget starts at 15 and the contents at
    // 79. sideExtra() gives 69, so the painted title also starts from 10 + 69 = 79, before the
    // layout's own left margin is added.
    const int left = mMargins.left() / 2 + mMargins.left();
    if (!(mFlags & (WIDE_MARGINS | TAB_LAYOUT))) {
        const QMargins m = contentsMargins();
        setContentsMargins(left + widget->width(), m.top(), m.right(), m.bottom());
    }
    widget->move(left, mMargins.top());
    // A child added to a parent already on screen stays hidden until shown; otherwise it appears
    // together with the dialog.
    if (isVisible())
        widget->show();
    updateGeometry();
}

void WDialog::setButtons(QDialogButtonBox::StandardButtons buttons)
{
    // Leaves mStandardButtons alone, so restoreButtons() can return to the set given at
    // construction.
    mButtonBox->setStandardButtons(buttons);
    if (mButtonBox->isVisible()) {
        mButtonBox->hide();
        mButtonBox->show();
    }
}

void WDialog::restoreButtons()
{
    setButtons(mStandardButtons);
}

WTitleButton *WDialog::addTitleButton(const QIcon &icon, const QString &text)
{
    return mWindowTitle->addButton(icon, text);
}

void WDialog::setLeftExtra(int extra)
{
    mLeftExtra = extra;
    applyMargins();
}

QString WDialog::shownSubTitle() const
{
    // A finished progress waits for nothing: its final text stands over the dialog's own
    // subtitle.
    const bool waiting = mProgress && mProgress->state() == WProgress::RUNNING && !(mFlags & NO_WAIT_SUBTITLE);
    return waiting ? tr("Please wait") : mSubTitle;
}

void WDialog::startProgress(const QString &text, QDialogButtonBox::StandardButtons buttons)
{
    if (!mProgress)
        mProgress = new WProgress(this);
    // After two starts, the first finish or stop leaves the count at 1 and the overlay running;
    // the second one ends it.
    ++mProgressCount;
    mProgress->start(text);
    if (!(mFlags & NO_BUTTONS) && buttons != mStandardButtons)
        setButtons(buttons);
    mWindowTitle->disableButtons();
    update();
}

void WDialog::setProgressText(const QString &text)
{
    if (mProgress)
        mProgress->start(text);
}

void WDialog::finishProgress(const QString &text, QDialogButtonBox::StandardButtons buttons)
{
    if (mProgressCount > 0)
        --mProgressCount;
    // The overlay stays up with its final text, and isInProgress() stays true, until
    // stopProgress() or deleteProgress() takes it away.
    if (mProgressCount == 0 && mProgress)
        mProgress->finish(text);
    if (!(mFlags & NO_BUTTONS) && buttons != mStandardButtons)
        setButtons(buttons);
    mWindowTitle->enableButtons();
    update();
}

void WDialog::stopProgress()
{
    // The count may already be zero when a stop follows finishProgress(); the overlay is still
    // faded out then.
    if (mProgressCount > 0)
        --mProgressCount;
    if (mProgressCount == 0 && mProgress) {
        // The overlay deletes itself after its fade. It is connected before fading starts, so that
        // the signal is not missed, and forgotten at once, so that a new startProgress() makes a
        // fresh one.
        connect(mProgress, &WProgress::fadedOut, mProgress, &QObject::deleteLater);
        mProgress->fadeOut();
        mProgress = nullptr;
        if (mButtonBox->standardButtons() != mStandardButtons)
            restoreButtons();
        update();
    }
    mWindowTitle->enableButtons();
}

void WDialog::setProgressRange(int minimum, int maximum)
{
    if (mProgress)
        mProgress->setRange(minimum, maximum);
}

void WDialog::setProgressValue(int value)
{
    if (mProgress)
        mProgress->setValue(value);
}

// Ends progress whatever the count is, and without a fade.
void WDialog::deleteProgress()
{
    if (mProgress)
        mProgress->deleteLater();
    mProgress = nullptr;
    mProgressCount = 0;
    mWindowTitle->enableButtons();
    if (mButtonBox->standardButtons() != mStandardButtons)
        restoreButtons();
    update();
}

QFont WDialog::titleFont() const
{
    QFont f = font();
    // A font set in points reports -1 as its own pixel size; QFontInfo gives the size really used.
    f.setPixelSize(QFontInfo(f).pixelSize() + 7);
    return f;
}

int WDialog::sideExtra() const
{
    return mSideWidget ? mSideWidget->width() + mMargins.left() / 2 : 0;
}

int WDialog::layoutLeftMargin() const
{
    return layout() ? layout()->contentsMargins().left() : 3;
}

QSize WDialog::sizeHint() const
{
    QSize size = QDialog::sizeHint();
    int w = mMargins.left() + mMargins.right();
    if (mSideWidget)
        w += mSideWidget->width() + mMargins.left() / 2 + layoutLeftMargin();
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(mTitle) + w;
    // Kept for paintEvent(), which can then skip measuring. It measures the dialog's own subtitle,
    // not the waiting text.
    mSubTitleAdvance = fontMetrics().horizontalAdvance(mSubTitle);
    const int subTitleWidth = mSubTitleAdvance + w;
    size.setWidth(qMax(size.width(), qMax(titleWidth, subTitleWidth)));
    return size;
}

void WDialog::setVisible(bool visible)
{
    // The first show adopts the button box.
    if (visible && !isVisible() && !mButtonBox->parentWidget()) {
        mButtonBox->setParent(this);
        mButtonBox->setVisible(!(mFlags & NO_BUTTONS));
        // A default set while the box had no dialog above it is news to the dialog.
        for (QAbstractButton *button : mButtonBox->buttons()) {
            auto *push = qobject_cast<QPushButton *>(button);
            if (push && push->isDefault()) {
                push->setDefault(false);
                push->setDefault(true);
            }
        }
        // Places the newly adopted box. The null event tells resizeEvent() to leave the base class
        // out, as no real resize took place.
        resizeEvent(nullptr);
    }
    QDialog::setVisible(visible);
}

void WDialog::done(int result)
{
    // A hidden dialog has nothing to fade and closes at once. This is also the way the second pass
    // from finishDone() gets through.
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    // Stored before the check below, so a second answer during the fade replaces the first without
    // restarting the fade.
    setResult(result);
    if (mFadeOut.state() == QTimeLine::Running)
        return;
    setWindowOpacity(1.0);
    // Both timelines drive the window opacity, so a fade-in still under way has to stop first.
    mFadeIn.stop();
    mFadeOut.start();
}

void WDialog::finishDone()
{
    // Hiding must come first: done() on a visible dialog would start the fade-out over again.
    hide();
    done(result());
}

void WDialog::setOpacity(qreal opacity)
{
    setWindowOpacity(opacity);
}

void WDialog::showEvent(QShowEvent *event)
{
    // A show during the fade-out starts no fade-in, which would pull the opacity the other way.
    if (mFadeOut.state() != QTimeLine::Running) {
        setWindowOpacity(0.0);
        mFadeIn.start();
    }
    QDialog::showEvent(event);
}

void WDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::FontChange)
        mSubTitleAdvance = -1;
    QDialog::changeEvent(event);
}

void WDialog::resizeEvent(QResizeEvent *event)
{
    const int boxHeight = mButtonBox->sizeHint().height();
    // The box belongs to no layout; it is placed by hand in the strip that applyMargins() keeps
    // free at the bottom.
    mButtonBox->setGeometry(mMargins.left(), height() - mMargins.bottom() - boxHeight,
                            width() - mMargins.left() - mMargins.right(), boxHeight);
    if (event)
        QDialog::resizeEvent(event);
}

void WDialog::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool maximized = mWindowTitle->isMaximized();
    // Dragging works from the header alone, right of any side widget, and not while maximized.
    if (event->button() == Qt::LeftButton && !maximized && pos.x() > mMargins.left() + sideExtra()
        && pos.x() < width() - mMargins.right() && pos.y() < mMargins.top() + mHeaderHeight) {
        // The cursor's distance from the window's corner. Pressed at (500, 300) with the window at
        // (400, 280), it is (100, 20); moving the cursor to (510, 305) puts the window at (410,
        // 285).
        mDragOffset = event->globalPosition().toPoint() - this->pos();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void WDialog::mouseMoveEvent(QMouseEvent *event)
{
    // A null offset means that no drag is under way; releasing the left button sets it back to
    // null.
    if (!mDragOffset.isNull()) {
        move(event->globalPosition().toPoint() - mDragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void WDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mDragOffset = QPoint();
    QDialog::mouseReleaseEvent(event);
}

bool WDialog::subTitleFits(int width) const
{
    // The advance is rounded to the nearest pixel, eliding looks at the exact width: only a
    // whole pixel to spare is sure to fit.
    if (mSubTitleAdvance < 0 || mSubTitleAdvance >= width)
        return false;
    // Line breaks and length variants are what eliding rewrites even in a text that fits.
    for (const QChar c : mSubTitle) {
        if (c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

void WDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int s = sideExtra();
    QRect text = rect().adjusted(mMargins.left() + s, mMargins.top(), -mMargins.right(),
                                 -(mMargins.bottom() + mButtonAreaHeight));
    // Lines the title and subtitle up with the contents, which the layout indents by this much
    // beside the side widget.
    if (mSideWidget)
        text.setLeft(text.left() + layoutLeftMargin());

    const QFont title = titleFont();
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, mTitle);
    text.setTop(text.top() + QFontMetrics(title).height() - 2);

    painter.setFont(font());
    painter.setPen(QColor(102, 102, 102));
    const QString sub = shownSubTitle();
    // The cached width belongs to mSubTitle, so the waiting text has to go through eliding, which
    // measures it.
    const bool waiting = sub != mSubTitle;
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignTop,
        !waiting && subTitleFits(text.width()) ? sub : fontMetrics().elidedText(sub, Qt::ElideRight, text.width()));

    // The panel's edge and white inside are opaque: plain fills give the pixels a framed
    // rectangle would, without stroking its outline (on the device's own pixels only).
    const QColor edge = (mFlags & TAB_LAYOUT) ? QColor(55, 55, 55) : QColor(204, 204, 204);
    const QRect panel = panelRect();
    const QRect inside = panel.adjusted(1, 1, -1, -1);
    if (inside.isEmpty() || !paintsDevicePixels(&painter)) {
        painter.setPen(edge);
        painter.setBrush(Qt::white);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // shrunk to cover the same pixels as the fills below.
        painter.drawRect(panel.adjusted(0, 0, -1, -1));
        return;
    }
    painter.fillRect(panel, edge);
    painter.fillRect(inside, Qt::white);
}
