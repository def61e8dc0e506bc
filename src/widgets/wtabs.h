#pragma once
#include <QVariant>
#include <QWidget>

class QStackedLayout;
class WTabsBar;

// The object page's tab widget: the painted tab bar above a stack of pages, drawn as one
// white framed sheet.
class WTabs : public QWidget
{
    Q_OBJECT
public:
    explicit WTabs(QWidget *parent = nullptr);

    int addTab(QWidget *page, const QString &text, const QVariant &data = QVariant());
    int insertTab(int index, QWidget *page, const QString &text, const QVariant &data = QVariant());
    void removeTab(QWidget *page);
    void setCurrentIndex(int index);
    int currentIndex() const;
    QWidget *currentWidget() const;
    int count() const;
    QVariant tabData(int index) const;
    int tabBarHeight() const;
    WTabsBar *tabBar() const { return mBar; }

signals:
    void currentChanged(qint32 index);

public slots:
    void updateCurrentIndex(int index);
    void updateMinimumWidth();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WTabsBar *mBar = nullptr;
    QStackedLayout *mStack = nullptr;
};
