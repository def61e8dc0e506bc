#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QWidget>

// One crumb of the breadcrumb.
struct WPathItem
{
    enum EFlag {
        Pressed = 0x4,
        Arrow = 0x40,
        Hovered = 0x2000,
    };
    // Text width of the name + 8, and the arrow's width when one follows.
    qint32 width = 0;
    // The segment after its first ":", the whole segment without one.
    QString name;
    // The place the crumb stands for.
    QString path;
    // The name of the following crumb: the child the place's view selects.
    QString nextName;
    qint32 flags = 0;
};

// The breadcrumb of the path shown: one clickable crumb per named segment. When the row is
// too narrow the leading crumbs hide behind one up arrow, which stands for the last hidden
// crumb and, clicked, goes one level up from the place shown.
class WPath : public QWidget
{
    Q_OBJECT
public:
    explicit WPath(QWidget *parent = nullptr);
    ~WPath() override;

    QSize sizeHint() const override;

    QList<WPathItem> items() const { return mItems; }
    qint32 firstVisible() const { return mFirstVisible; }
    // The crumb a point stands for (the first slot's crumb under the up arrow), -1 for none.
    int crumbAt(const QPoint &pos) const;
    // The first slot's width: the first crumb's, or the up arrow's while crumbs are hidden.
    int firstSlotWidth() const;

public slots:
    void setPath(const QString &path);

signals:
    void pathRequested(const QString &path, const QVariant &argument = QVariant());

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHidden();
    int hoveredCrumb() const;
    int pressedCrumb() const;
    void moveTo(const QPoint &pos, bool leftHeld);

    QPixmap mHome;
    QPixmap mBack;
    QPixmap mArrow;
    QList<WPathItem> mItems;
    qint32 mFirstVisible = 1;
};
