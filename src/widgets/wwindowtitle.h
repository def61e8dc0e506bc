#pragma once
#include <functional>

#include <QList>
#include <QMargins>
#include <QMetaObject>
#include <QRect>
#include <QStyle>
#include <QWidget>

class QStyleOptionTitleBar;
class WTitleButton;

// Makes a frameless top-level window behave like a framed one: draws the title bar (logo
// and system buttons, optional extra text buttons), paints the window's rounded frame and
// drop shadow, moves and resizes the window, maximizes it to the screen's available area
// by itself, opens the window menu, and saves and restores the window geometry as bytes.
// It shows no caption text; the extra buttons' texts are plain text.
class WWindowTitle : public QWidget
{
    Q_OBJECT
public:
    enum EZone {
        ZONE_FIXED = 0,
        ZONE_OUTSIDE = 1,
        ZONE_INSIDE = 2,
        ZONE_TITLE = 3,
        ZONE_RESIZE = 0x1000,
        ZONE_TOP_LEFT = 0x1001,
        ZONE_LEFT = 0x1002,
        ZONE_BOTTOM_LEFT = 0x1003,
        ZONE_BOTTOM = 0x1004,
        ZONE_BOTTOM_RIGHT = 0x1005,
        ZONE_RIGHT = 0x1006,
        ZONE_TOP_RIGHT = 0x1007,
        ZONE_TOP = 0x1008,
    };
    // Sub-control value of a child widget (an extra button) under a point.
    static constexpr int SC_CHILD = 32;

    explicit WWindowTitle(QWidget *window);
    ~WWindowTitle() override;

    WTitleButton *addButton(const QIcon &icon, const QString &text);
    QList<QWidget *> buttons() const { return mButtons; }
    void disableButtons();
    void enableButtons();

    QByteArray saveParentGeometry() const;
    bool restoreParentGeometry(const QByteArray &geometry);

    bool isMaximized() const { return mMaximized; }
    bool isResizable() const;
    QRect normalGeometry() const { return mNormalGeometry; }
    static int titleHeight();

    // Title-bar coordinates.
    QRect subControlRect(int subControl) const;
    int subControlAt(const QPoint &pos) const;
    // A global point against the window's borders.
    int zoneAt(const QPoint &globalPos) const;
    static Qt::CursorShape zoneCursor(int zone);

    void updateParentMargins();
    // Keeps the window within its screen's free area, as large as it asks where there is room.
    void fitParentToScreen();
    void showSystemMenu(const QPoint &globalPos);

    // Where the window's own painting lays opaque colour over the frame (in window
    // coordinates): the frame's shading is not drawn there first.
    using TCoveredArea = std::function<QRect()>;
    void setCoveredArea(TCoveredArea area) { mCoveredArea = std::move(area); }

public slots:
    void resizeParent();
    void resizeMaximizedParent();
    void closeParent();
    void minimizeParent();
    void maximizeParent();
    void restoreParent();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWidget *window() const { return parentWidget(); }
    bool isParentMinimized() const;
    void placeBar();
    void layoutButtons();
    void paintWindowFrame();
    void initStyleOption(QStyleOptionTitleBar *option) const;
    QMargins normalMargins() const;

    QList<QWidget *> mButtons;
    int mResizeZone = 0;
    QRect mNormalGeometry;
    bool mMaximized = false;
    int mPressed = 0;
    QPoint mDragOffset;
    bool mHovered = false;
    int mMenuTimer = -1;
    QMetaObject::Connection mWorkAreaConnection;
    QMargins mOwnMargins; // the frame's share of the window's contents margins
    TCoveredArea mCoveredArea;
};
