/*
 * Draws and runs a window's own title bar and frame in place of the system's. The bar is a child
 * of the window and also filters the window's events: the filter handles resizing at the borders,
 * frame painting and keeping the window on the screen, while the bar's own mouse handlers handle
 * dragging, the buttons and the system menu. Both find what lies under the pointer through
 * subControlRect(), which painting uses too, so what is drawn and what is hit agree. Maximizing is
 * done here by geometry and kept in mMaximized, apart from Qt's window state; that flag must
 * change before the window's geometry does, because the event filter reads it while the geometry
 * changes.
 */
#include "widgets/wwindowtitle.h"

#include "core/pngpicture.h"
#include "widgets/framepainting.h"
#include "widgets/wtitlebutton.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDataStream>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QIODevice>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QPixmapCache>
#include <QStyleOptionTitleBar>
#include <QToolTip>

namespace {
constexpr quint32 kGeometryMagic = 0x01D9D0CB;
constexpr char kLogoKey[] = "WWindowTitle/logo";
constexpr int kTitleShadow = kFrameShadow;
constexpr int kBorder = 11; // distance from the window edge within which borders resize

// Every window's title draws these from the first window on: read as the PNG files they
// are, so that no image-format plugin loads for them.
QPixmap titlePixmap(const QString &name)
{
    return pngPixmap(QStringLiteral(":/title/") + name);
}

QPixmap titleLogo()
{
    return pngPixmap(QStringLiteral(":/logos/logo_text.png"));
}
} // namespace

int WWindowTitle::titleHeight()
{
    // Worked out once, on the first call, and it reads a pixmap, so the application object must
    // exist by then. A logo 19 pixels high gives 19 + 16 = 35, which is also the height when the
    // logo cannot be read.
    static const int height = [] {
        const QPixmap logo = titleLogo();
        // The first title bar paints it next: read once.
        QPixmapCache::insert(QLatin1String(kLogoKey), logo);
        return (logo.isNull() ? 19 : logo.height()) + 16;
    }();
    return height;
}

WWindowTitle::WWindowTitle(QWidget *window)
    : QWidget(window)
{
    // The frame's share of the window's margins is remembered, so that updateParentMargins() can
    // later take off exactly what was added here.
    mOwnMargins = normalMargins();
    window->setContentsMargins(window->contentsMargins() + mOwnMargins);
    window->setAttribute(Qt::WA_Hover);
    // The window is expected to be a top-level one: the methods here act on window(), and
    // eventFilter() passes over events from any other object.
    window->installEventFilter(this);
    setGeometry(3, 3, window->width() - 6, titleHeight());
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

WWindowTitle::~WWindowTitle()
{
    if (mMenuTimer != -1)
        killTimer(mMenuTimer);
}

bool WWindowTitle::isParentMinimized() const
{
    return window()->windowState() & Qt::WindowMinimized;
}

bool WWindowTitle::isResizable() const
{
    // Qt::Dialog has both low bits of the window type set and a plain Qt::Window just the first,
    // so dialogs, and other types holding both bits, keep their size. A maximized window has no
    // borders to drag either.
    return (int(window()->windowFlags()) & 3) != 3 && !mMaximized;
}

QMargins WWindowTitle::normalMargins() const
{
    // With a title height of 35 the top margin is 38. The bottom one is narrower for a resizable
    // window, 6 instead of 11.
    return {11, titleHeight() + 3, 11, isResizable() ? 6 : 11};
}

void WWindowTitle::updateParentMargins()
{
    // Only the frame's share of the margins changes: what the window added on top of it
    // (a dialog's header and button area) stays.
    const QMargins own = mMaximized ? QMargins(4, titleHeight(), 4, 0) : normalMargins();
    // The old share goes off before the new one comes on. With a title height of 35, a window with
    // a 50 pixel header has a top margin of 88; maximized, it becomes 88 - 38 + 35 = 85, and the
    // header keeps its 50.
    window()->setContentsMargins(window()->contentsMargins() - mOwnMargins + own);
    mOwnMargins = own;
    placeBar();
    window()->update();
    update();
}

void WWindowTitle::fitParentToScreen()
{
    QWidget *w = window();
    QScreen *screen = w->screen();
    if (mMaximized || isParentMinimized() || !screen)
        return;
    const QRect area = screen->availableGeometry();
    // Contents that cannot shrink to the screen are squeezed rather than put out of reach.
    const QSize minimum = w->minimumSize();
    // The minimum has to come down first, or Qt would hold the window at it and the smaller size
    // set below would not take effect. The lower minimum stays afterwards.
    if (minimum.boundedTo(area.size()) != minimum)
        w->setMinimumSize(minimum.boundedTo(area.size()));
    QRect place = w->geometry();
    // A size Qt chose alone holds at most two thirds of the screen: the window may have
    // what it asks for where the screen has it.
    if (!w->testAttribute(Qt::WA_Resized)) {
        // On a screen 1920 wide the limit is 1280: a hint of 1500 widens the window to 1500, while
        // a hint of 1000 changes nothing. setGeometry() sets WA_Resized, so a size that was set
        // once is no longer grown here.
        const QSize hint = w->sizeHint().boundedTo(area.size());
        const QSize screenSize = screen->geometry().size();
        if (hint.width() > screenSize.width() * 2 / 3)
            place.setWidth(qMax(place.width(), hint.width()));
        if (hint.height() > screenSize.height() * 2 / 3)
            place.setHeight(qMax(place.height(), hint.height()));
    }
    // The size is cut before the place is bounded, so that the upper bounds below cannot fall
    // under the lower ones. With an area from 0 to 1919 and a window 800 wide, the left edge may
    // go up to 1919 + 1 - 800 = 1120.
    place.setSize(place.size().boundedTo(area.size()));
    place.moveLeft(qBound(area.left(), place.left(), area.right() + 1 - place.width()));
    place.moveTop(qBound(area.top(), place.top(), area.bottom() + 1 - place.height()));
    // Setting the geometry sends a Resize event, which leads back here through eventFilter().
    // Leaving a fitting window alone ends that round.
    if (place != w->geometry())
        w->setGeometry(place);
}

void WWindowTitle::placeBar()
{
    // A maximized window fills the work area without a shadow, so the bar starts at its very
    // corner.
    if (mMaximized)
        setGeometry(0, 0, window()->width(), titleHeight());
    else
        setGeometry(kTitleShadow, kTitleShadow, window()->width() - 2 * kTitleShadow, titleHeight());
}

WTitleButton *WWindowTitle::addButton(const QIcon &icon, const QString &text)
{
    auto *button = new WTitleButton(icon, text, this);
    button->resize(button->sizeHint());
    // The newest button goes to the front of the list, and layoutButtons() places the list from
    // right to left: it ends up next to the standard buttons and pushes the earlier ones to the
    // left. The system menu lists them in the same order, newest first.
    mButtons.prepend(button);
    layoutButtons();
    button->show();
    return button;
}

void WWindowTitle::disableButtons()
{
    for (QWidget *button : std::as_const(mButtons))
        button->setEnabled(false);
}

void WWindowTitle::enableButtons()
{
    for (QWidget *button : std::as_const(mButtons))
        button->setEnabled(true);
}

void WWindowTitle::layoutButtons()
{
    // Without a minimize button its rectangle is null, and the row starts from the close button.
    // In a bar 500 wide the minimize button begins at 500 - 11 - 44 - 31 = 414, so the row starts
    // at 412 and a first button 20 wide lands at 412 - 22 = 390.
    QRect anchor = subControlRect(QStyle::SC_TitleBarMinButton);
    if (anchor.isNull())
        anchor = subControlRect(QStyle::SC_TitleBarCloseButton);
    int x = anchor.left() - 2;
    for (QWidget *button : std::as_const(mButtons)) {
        x -= button->sizeHint().width() + 2;
        button->move(x, 2);
    }
}

QRect WWindowTitle::subControlRect(int subControl) const
{
    // Places count from the right end, so they follow the bar's width. Maximize and restore share
    // one place, and mMaximized decides which of them has a rectangle; a control that is absent
    // gets a null one, which contains no point.
    const int right = width() - 11;
    const Qt::WindowFlags flags = window()->windowFlags();
    switch (subControl) {
    case QStyle::SC_TitleBarCloseButton: return {right - 31, 0, 31, 17};
    case QStyle::SC_TitleBarMaxButton:
        if ((flags & Qt::WindowMaximizeButtonHint) && !mMaximized)
            return {right - 22 - 31, 0, 22, 17};
        return {};
    case QStyle::SC_TitleBarNormalButton:
        if ((flags & Qt::WindowMaximizeButtonHint) && mMaximized)
            return {right - 22 - 31, 0, 22, 17};
        return {};
    case QStyle::SC_TitleBarMinButton:
        if (flags & Qt::WindowMinimizeButtonHint)
            return {right - 44 - 31, 0, 22, 17};
        return {};
    case QStyle::SC_TitleBarSysMenu: return {8, 8, 17, 19};
    case QStyle::SC_TitleBarLabel:
        // The label of a resizable window stays 8 pixels off the top and the sides, which leaves a
        // strip there for zoneAt() to give to resizing. Otherwise the whole bar is the label and
        // can be dragged by its edge.
        if (isResizable())
            return rect().adjusted(8, 8, -8, 0);
        return rect();
    default: return {};
    }
}

int WWindowTitle::subControlAt(const QPoint &pos) const
{
    // The buttons from addButton() are child widgets lying over the label, so they are asked
    // first; otherwise a point on one would count as the label and start a drag.
    if (childAt(pos))
        return SC_CHILD;
    // The label comes last because its rectangle also covers the places of the standard buttons
    // and the menu icon.
    static const int order[] = {QStyle::SC_TitleBarCloseButton,  QStyle::SC_TitleBarMaxButton,
                                QStyle::SC_TitleBarNormalButton, QStyle::SC_TitleBarMinButton,
                                QStyle::SC_TitleBarSysMenu,      QStyle::SC_TitleBarLabel};
    for (int sc : order) {
        if (subControlRect(sc).contains(pos))
            return sc;
    }
    return 0;
}

int WWindowTitle::zoneAt(const QPoint &globalPos) const
{
    const QPoint p = window()->mapFromGlobal(globalPos);
    const QRect r = window()->rect();
    // The shadow belongs to the window's rectangle but not to its visible frame, so a point on it
    // takes hold of nothing.
    if (!r.adjusted(kTitleShadow, kTitleShadow, -kTitleShadow, -kTitleShadow).contains(p))
        return ZONE_OUTSIDE;
    const QRect inner = r.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    if (inner.contains(p))
        return ZONE_INSIDE;
    // The close button and its neighbours reach up into the border strip. The title's controls win
    // there, so a press near the top of a button works the button and does not resize the window.
    if (subControlAt(mapFrom(window(), p)) != 0)
        return ZONE_TITLE;
    if (!isResizable())
        return ZONE_FIXED;
    if (p.x() < inner.left()) {
        if (p.y() < inner.top())
            return ZONE_TOP_LEFT;
        if (p.y() > inner.bottom())
            return ZONE_BOTTOM_LEFT;
        return ZONE_LEFT;
    }
    if (p.x() > inner.right()) {
        if (p.y() > inner.bottom())
            return ZONE_BOTTOM_RIGHT;
        if (p.y() < inner.top())
            return ZONE_TOP_RIGHT;
        return ZONE_RIGHT;
    }
    return p.y() > inner.bottom() ? ZONE_BOTTOM : ZONE_TOP;
}

Qt::CursorShape WWindowTitle::zoneCursor(int zone)
{
    switch (zone) {
    case ZONE_TOP_LEFT:
    case ZONE_BOTTOM_RIGHT: return Qt::SizeFDiagCursor;
    case ZONE_BOTTOM_LEFT:
    case ZONE_TOP_RIGHT: return Qt::SizeBDiagCursor;
    case ZONE_LEFT:
    case ZONE_RIGHT: return Qt::SizeHorCursor;
    case ZONE_TOP:
    case ZONE_BOTTOM: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
    }
}

void WWindowTitle::resizeParent()
{
    // The call is queued, so the button may have been released since and the zone cleared; a late
    // call then leaves the window as it is.
    if (mResizeZone == 0)
        return;
    QRect g = window()->geometry();
    // The pointer's present place is read, not the event's, so that several queued calls all lead
    // to the newest position instead of replaying old ones.
    const QPoint c = QCursor::pos();
    // The range tests rely on the zones' values running round the window from the top left down
    // the left side, along the bottom and up the right side to the top right. Inserting or
    // reordering a zone breaks them.
    if (mResizeZone >= ZONE_BOTTOM_RIGHT && mResizeZone <= ZONE_TOP_RIGHT)
        g.setRight(c.x() + 7);
    // The edge is kept 7 pixels beyond the pointer, within the 11 pixel border: a pointer at 300
    // puts the left edge at 293.
    if (mResizeZone >= ZONE_TOP_LEFT && mResizeZone <= ZONE_BOTTOM_LEFT)
        g.setLeft(c.x() - 7);
    if (mResizeZone == ZONE_TOP_LEFT || mResizeZone == ZONE_TOP_RIGHT || mResizeZone == ZONE_TOP)
        g.setTop(c.y() - 7);
    if (mResizeZone >= ZONE_BOTTOM_LEFT && mResizeZone <= ZONE_BOTTOM_RIGHT)
        g.setBottom(c.y() + 7);
    window()->setGeometry(g);
}

void WWindowTitle::maximizeParent()
{
    if (mMaximized)
        return;
    // A minimized window's geometry is not its normal one; the last one recorded by eventFilter()
    // is kept instead.
    if (!isParentMinimized())
        mNormalGeometry = window()->geometry();
    QScreen *screen = window()->screen();
    // Kept so that restoreParent() can end it. While maximized, the window follows changes of the
    // work area, such as a panel that appears.
    mWorkAreaConnection =
        connect(screen, &QScreen::availableGeometryChanged, this, &WWindowTitle::resizeMaximizedParent);
    // Set before the geometry changes: the Resize and Move events would otherwise record the
    // screen-filling size as the normal one, and restoring would bring back nothing smaller.
    mMaximized = true;
    window()->setGeometry(screen->availableGeometry());
    updateParentMargins();
}

void WWindowTitle::resizeMaximizedParent()
{
    if (mMaximized && !isParentMinimized())
        window()->setGeometry(window()->screen()->availableGeometry());
    updateParentMargins();
}

void WWindowTitle::restoreParent()
{
    if (mMaximized) {
        disconnect(mWorkAreaConnection);
        // Cleared first, so that the events sent by setGeometry() treat the window as a normal one
        // again.
        mMaximized = false;
        window()->setGeometry(mNormalGeometry);
    } else if (isParentMinimized()) {
        window()->showNormal();
    }
    updateParentMargins();
}

void WWindowTitle::minimizeParent()
{
    window()->showMinimized();
}

void WWindowTitle::closeParent()
{
    window()->close();
}

QByteArray WWindowTitle::saveParentGeometry() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version and byte order are fixed, and restoreParentGeometry() sets the same ones,
    // so a record stays readable whichever Qt or machine wrote it. Fields must be written in the
    // order in which they are read there.
    out.setVersion(QDataStream::Qt_4_0);
    out.setByteOrder(QDataStream::BigEndian);
    out << kGeometryMagic << quint16(1) << quint16(0);
    // An empty rectangle fills the frame's place in the record; reading skips over it.
    out << qint32(0) << qint32(0) << qint32(-1) << qint32(-1);
    // QRect's right and bottom are the last pixels inside: a window at 100 that is 800 wide is
    // stored as 100 and 899.
    out << qint32(mNormalGeometry.left()) << qint32(mNormalGeometry.top()) << qint32(mNormalGeometry.right())
        << qint32(mNormalGeometry.bottom());
    // Reading passes over this number and finds the screen by the window's centre.
    out << qint32(QGuiApplication::screens().indexOf(window()->screen()));
    out << quint8(mMaximized ? 2 : 0) << quint8(0);
    return bytes;
}

bool WWindowTitle::restoreParentGeometry(const QByteArray &geometry)
{
    // The marker and the two version numbers take 4 + 2 + 2 bytes; anything shorter cannot be a
    // record. On a refusal the window is left untouched.
    if (geometry.size() < 8)
        return false;
    QDataStream in(geometry);
    in.setVersion(QDataStream::Qt_4_0);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    in >> magic >> major >> minor;
    // A differing minor version is accepted; only another major one means a layout that cannot be
    // read.
    if (magic != kGeometryMagic || major != 1)
        return false;
    qint32 frame[4] = {0, 0, 0, 0};
    qint32 normal[4] = {0, 0, 0, 0};
    qint32 screenNumber = 0;
    quint8 maximized = 0, fullScreen = 0;
    for (qint32 &v : frame)
        in >> v;
    for (qint32 &v : normal)
        in >> v;
    in >> screenNumber >> maximized >> fullScreen;
    Q_UNUSED(screenNumber);

    QRect r(QPoint(normal[0], normal[1]), QPoint(normal[2], normal[3]));
    // Swapped or missing corners give a tiny or negative size, which is raised to 100 here before
    // the centre is taken.
    r.setWidth(qMax(r.width(), 100));
    r.setHeight(qMax(r.height(), 100));
    // A record may come from a screen that is gone or smaller now: keep what lies on the
    // screen, and when too little of it does, bring the whole window back onto it.
    QScreen *screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = window()->screen();
    const QRect available = screen->availableGeometry();
    // On an area 1920 wide, a window at 1500 that is 800 wide is trimmed to the 420 pixels that
    // show. One at 1900 shows just 20, so it keeps its width and moves left to 1920 - 800 = 1120.
    QRect fitted = r.intersected(available);
    if (fitted.width() < 100 || fitted.height() < 100) {
        fitted = QRect(QPoint(0, 0), r.size().boundedTo(available.size()));
        const int x = qBound(available.left(), r.left(), available.right() + 1 - fitted.width());
        const int y = qBound(available.top(), r.top(), available.bottom() + 1 - fitted.height());
        fitted.moveTo(x, y);
    }
    mNormalGeometry = fitted;
    window()->setGeometry(fitted);
    // Maximizing comes last, because maximizeParent() takes the window's geometry at that moment
    // as the one to restore.
    if (maximized != 0 && !mMaximized)
        maximizeParent();
    return true;
}

void WWindowTitle::showSystemMenu(const QPoint &globalPos)
{
    QMenu menu(this);
    for (QWidget *widget : std::as_const(mButtons)) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button)
            continue;
        QAction *action = menu.addAction(button->icon(), button->text());
        action->setEnabled(button->isEnabled());
        // The entry clicks the real button, so whatever is connected to the button runs the same
        // way from the menu.
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
    }
    if (!mButtons.isEmpty())
        menu.addSeparator();
    const Qt::WindowFlags flags = window()->windowFlags();
    const bool minimized = isParentMinimized();
    QAction *restore = menu.addAction(style()->standardIcon(QStyle::SP_TitleBarNormalButton), tr("&Restore"), this,
                                      &WWindowTitle::restoreParent);
    restore->setEnabled(minimized || mMaximized);
    QAction *minimize = menu.addAction(style()->standardIcon(QStyle::SP_TitleBarMinButton), tr("&Mi&nimize"), this,
                                       &WWindowTitle::minimizeParent);
    minimize->setEnabled(!minimized && (flags & Qt::WindowMinimizeButtonHint));
    QAction *maximize = menu.addAction(style()->standardIcon(QStyle::SP_TitleBarMaxButton), tr("&Ma&ximize"), this,
                                       &WWindowTitle::maximizeParent);
    maximize->setEnabled(!mMaximized && (flags & Qt::WindowMaximizeButtonHint));
    menu.addSeparator();
    QAction *close = menu.addAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), tr("&Close"), this,
                                    &WWindowTitle::closeParent);
    close->setShortcut(QKeySequence::Close);
    // With nothing to restore, closing is the default, which matches a double click on the menu
    // icon.
    menu.setDefaultAction(restore->isEnabled() ? restore : close);
    menu.exec(globalPos);
}

bool WWindowTitle::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int sc = subControlAt(help->pos());
        QString tip;
        if (sc == QStyle::SC_TitleBarCloseButton)
            tip = tr("Close");
        else if (sc == QStyle::SC_TitleBarMinButton)
            tip = tr("Minimize");
        else if (sc == QStyle::SC_TitleBarMaxButton || sc == QStyle::SC_TitleBarNormalButton)
            tip = mMaximized ? tr("Restore") : tr("Maximize");
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Handled even without a tip: hiding the text here removes one left from a neighbouring
        // button.
        return true;
    }
    case QEvent::HoverEnter:
        mHovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        mHovered = false;
        update();
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool WWindowTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window())
        return QWidget::eventFilter(watched, event);
    QWidget *w = window();
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // During a resize or a press on the title the pointer may leave its zone for a moment; the
        // cursor keeps its shape until that ends.
        if (mResizeZone == 0 && mPressed == 0) {
            const auto *hover = static_cast<QHoverEvent *>(event);
            const int zone = zoneAt(w->mapToGlobal(hover->position().toPoint()));
            if (zone & ZONE_RESIZE)
                w->setCursor(zoneCursor(zone));
            else
                w->unsetCursor();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int zone = zoneAt(mouse->globalPosition().toPoint());
            if (zone & ZONE_RESIZE) {
                mResizeZone = zone;
                // The press is kept from the window, so that its contents do not take it as a
                // click. Moves and the release are kept back in the same way while the zone is
                // set.
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove:
        if (mResizeZone != 0) {
            QMetaObject::invokeMethod(this, &WWindowTitle::resizeParent, Qt::QueuedConnection);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mResizeZone != 0 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            mResizeZone = 0;
            return true;
        }
        break;
    case QEvent::Show:
        w->setAttribute(Qt::WA_NoSystemBackground);
        w->setAttribute(Qt::WA_TranslucentBackground);
        fitParentToScreen();
        break;
    case QEvent::Hide:
        w->setAttribute(Qt::WA_NoSystemBackground, false);
        w->setAttribute(Qt::WA_TranslucentBackground, false);
        break;
    // The filter still returns false, so the window's own paintEvent() runs afterwards and draws
    // on top of the frame.
    case QEvent::Paint: paintWindowFrame(); break;
    case QEvent::WindowStateChange: updateParentMargins(); break;
    case QEvent::Resize:
        // A page that asks for more room grows the window: never beyond the screen.
        if (w->isVisible())
            fitParentToScreen();
        // Recorded after the fitting above, so the geometry to restore is one that lies on the
        // screen.
        if (!mMaximized && !isParentMinimized())
            mNormalGeometry = w->geometry();
        placeBar();
        break;
    case QEvent::Move:
        if (!mMaximized && !isParentMinimized())
            mNormalGeometry = w->geometry();
        break;
    default: break;
    }
    return false;
}

void WWindowTitle::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mMenuTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // Stopped before the menu opens: the menu runs its own event loop, in which a timer still
    // running would fire again and open a second menu.
    killTimer(mMenuTimer);
    mMenuTimer = -1;
    showSystemMenu(mapToGlobal(subControlRect(QStyle::SC_TitleBarSysMenu).bottomLeft()));
}

void WWindowTitle::mousePressEvent(QMouseEvent *event)
{
    // Ignored until the bar makes use of the press; an ignored one goes on to the window.
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // The distance from the window's corner to the pointer. Pressed at (500, 20) with the window
    // at (300, 10) it is (200, 10), so a move to (520, 40) puts the window at (320, 30).
    mDragOffset = global - window()->pos();
    mPressed = subControlAt(event->position().toPoint());
    if (mPressed == QStyle::SC_TitleBarSysMenu && mMenuTimer == -1) {
        mPressed = 0;
        // The menu waits until a second click can no longer make a double click, which would close
        // the window instead. With an interval of 400 ms it opens after 401.
        mMenuTimer = startTimer(QApplication::doubleClickInterval() + 1);
    } else if (mPressed == QStyle::SC_TitleBarMaxButton && mMaximized) {
        mPressed = QStyle::SC_TitleBarNormalButton;
    } else if (mPressed == QStyle::SC_TitleBarLabel && (mMaximized || isParentMinimized())) {
        // A maximized window is not dragged by its label, so the press is dropped.
        mPressed = 0;
    }
    if (mPressed != 0) {
        update();
        event->accept();
    }
}

void WWindowTitle::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
    if (mPressed == QStyle::SC_TitleBarLabel && !mMaximized) {
        window()->move(event->globalPosition().toPoint() - mDragOffset);
        event->accept();
    }
    // Repaints while a button is held, so that it looks pressed just as long as the pointer is
    // over it.
    update();
}

void WWindowTitle::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
    if (event->button() != Qt::LeftButton || mPressed == 0)
        return;
    // A button acts only when the release falls on the control that was pressed; sliding off it
    // before letting go cancels the click.
    if (subControlAt(event->position().toPoint()) == mPressed) {
        switch (mPressed) {
        case QStyle::SC_TitleBarCloseButton:
            // Queued like the other actions, so this handler is done before the window closes or
            // changes; closing may delete the window and this bar with it.
            QMetaObject::invokeMethod(this, &WWindowTitle::closeParent, Qt::QueuedConnection);
            break;
        case QStyle::SC_TitleBarMaxButton:
            QMetaObject::invokeMethod(this, &WWindowTitle::maximizeParent, Qt::QueuedConnection);
            break;
        case QStyle::SC_TitleBarNormalButton:
            QMetaObject::invokeMethod(this, &WWindowTitle::restoreParent, Qt::QueuedConnection);
            break;
        case QStyle::SC_TitleBarMinButton:
            QMetaObject::invokeMethod(this, &WWindowTitle::minimizeParent, Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    mPressed = 0;
    update();
    event->accept();
}

void WWindowTitle::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click on the icon started the timer; stopping it keeps the menu from opening after
    // the double click.
    if (mMenuTimer != -1) {
        killTimer(mMenuTimer);
        mMenuTimer = -1;
    }
    if (event->button() == Qt::LeftButton) {
        const int sc = subControlAt(event->position().toPoint());
        if (sc == QStyle::SC_TitleBarSysMenu) {
            // Cleared so that the release which follows the double click sets off nothing more.
            mPressed = 0;
            closeParent();
        } else if (sc == QStyle::SC_TitleBarLabel) {
            mPressed = 0;
            if (mMaximized)
                restoreParent();
            else if (!isParentMinimized() && isResizable())
                maximizeParent();
        }
    }
    event->accept();
}

void WWindowTitle::contextMenuEvent(QContextMenuEvent *event)
{
    showSystemMenu(event->globalPos());
}

void WWindowTitle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The extra buttons hang from the right end and must move whenever the width changes.
    layoutButtons();
}

void WWindowTitle::initStyleOption(QStyleOptionTitleBar *option) const
{
    option->initFrom(this);
    option->icon = window()->windowIcon();
    option->text = window()->windowTitle();
    option->titleBarFlags = window()->windowFlags();
    option->titleBarState = int(window()->windowState());
    // Qt does not know that the window is maximized, since only its geometry was changed, so the
    // state is added by hand.
    if (mMaximized)
        option->titleBarState |= Qt::WindowMaximized;
    if (window()->isActiveWindow())
        option->titleBarState |= Qt::WindowActive;
    option->rect = QRect(0, 0, width(), height());
    const int under = subControlAt(mapFromGlobal(QCursor::pos()));
    option->state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver);
    option->activeSubControls = QStyle::SC_None;
    if (mPressed != 0) {
        option->activeSubControls = QStyle::SubControl(mPressed);
        // A held button looks sunken while the pointer is on it and merely hovered once the
        // pointer has slid off, which shows that a release there will do nothing.
        option->state |= under == mPressed ? QStyle::State_Sunken : QStyle::State_MouseOver;
    } else if (under != 0 && mHovered) {
        option->activeSubControls = QStyle::SubControl(under);
        option->state |= QStyle::State_MouseOver;
    }
}

void WWindowTitle::paintWindowFrame()
{
    // Painting on the window from outside its paintEvent() works only while its Paint event is
    // being handled, so this must be called from eventFilter() alone.
    QPainter painter(window());
    paintFrame(&painter, window()->rect(), mCoveredArea ? mCoveredArea() : QRect(), mMaximized);
}

void WWindowTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar is always titleHeight() high.
    if (!mMaximized)
        paintTitleBarTop(&painter, size());

    // Kept as a pixmap read by name would be, without asking the image-format plugins.
    QPixmap logo;
    // The cache may drop a pixmap when it runs full, so the logo is read again when it is not
    // found.
    if (!QPixmapCache::find(QLatin1String(kLogoKey), &logo)) {
        logo = titleLogo();
        QPixmapCache::insert(QLatin1String(kLogoKey), logo);
    }
    if (!window()->isActiveWindow()) {
        QStyleOption plain;
        plain.initFrom(this);
        // Greys a copy for an inactive window; the cached logo keeps its colours.
        logo = style()->generatedIconPixmap(QIcon::Disabled, logo, &plain);
    }
    painter.drawPixmap(8, 8, logo);

    QStyleOptionTitleBar option;
    initStyleOption(&option);
    auto layer = [&](int sc, const QString &base, const QString &glyph) {
        // The buttons hang from below the window's edge, whose line runs whole above them
        // (the bar's first row is that edge); the row stays part of what a click hits.
        const QRect hit = subControlRect(sc);
        if (hit.isNull())
            return;
        const QRect r = hit.adjusted(0, 1, 0, 0);
        // Three layers, from the bottom up: the glow of a hovered or pressed button, the frame,
        // the sign. For the base "max" under the pointer these are maxhover.png, maxframe.png and
        // the glyph, max.png or normal.png.
        if (option.activeSubControls == QStyle::SubControl(sc)) {
            const bool sunken = option.state & QStyle::State_Sunken;
            style()->drawItemPixmap(&painter, r, Qt::AlignCenter,
                                    titlePixmap(base + (sunken ? u"pressed.png" : u"hover.png")));
        }
        style()->drawItemPixmap(&painter, r, Qt::AlignCenter, titlePixmap(base + u"frame.png"));
        style()->drawItemPixmap(&painter, r, Qt::AlignCenter, titlePixmap(glyph));
    };
    const Qt::WindowFlags flags = window()->windowFlags();
    // A close button with no neighbours takes pictures of its own.
    const bool alone = !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    layer(QStyle::SC_TitleBarCloseButton, alone ? QStringLiteral("closealone") : QStringLiteral("close"),
          QStringLiteral("close.png"));
    if ((flags & Qt::WindowMaximizeButtonHint) && !mMaximized)
        layer(QStyle::SC_TitleBarMaxButton, QStringLiteral("max"), QStringLiteral("max.png"));
    if ((flags & Qt::WindowMinimizeButtonHint) && !isParentMinimized())
        layer(QStyle::SC_TitleBarMinButton, QStringLiteral("min"), QStringLiteral("min.png"));
    if ((flags & Qt::WindowMaximizeButtonHint) && mMaximized)
        layer(QStyle::SC_TitleBarNormalButton, QStringLiteral("max"), QStringLiteral("normal.png"));
}
