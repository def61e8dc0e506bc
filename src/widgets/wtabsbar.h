#pragma once
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QWidget>

// The painted tab bar of the object page: glossy tabs from x = 91, the tab under the
// mouse highlighted, and a tab held under a drag for a second becomes current.
class WTabsBar : public QWidget
{
    Q_OBJECT
public:
    struct TTab
    {
        QString text;
        QVariant data;
        qint32 width = 0;
    };

    explicit WTabsBar(QWidget *parent = nullptr);

    void addTab(const QString &text, const QVariant &data);
    void insertTab(int index, const QString &text, const QVariant &data);

    int currentTab() const { return mCurrentTab; }
    int hoveredTab() const { return mHoveredTab; }
    int count() const { return int(mTabs.size()); }
    QVariant tabData(int index) const;
    QString tabText(int index) const;
    QRect tabRect(int index) const;
    int tabAt(const QPoint &pos) const;
    int tabsLeft() const { return mTabsLeft; }
    // The second that a drag must rest on a tab (tests shorten it).
    QTimer *dragTimer() { return &mDragTimer; }

signals:
    void currentChanged(int index);
    void minimumWidthChanged();

public slots:
    void updateCurrentTab(int index);
    void setCurrentTab(int index);
    void removeTab(int index);
    void dragTimeout();

protected:
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textWidth(const QString &text) const;
    void layoutTabs();
    void setHoveredTab(int index);

    QVector<TTab> mTabs;
    qint32 mTabsLeft = 91;
    qint32 mCurrentTab = -1;
    qint32 mHoveredTab = -1;
    QTimer mDragTimer;
};
