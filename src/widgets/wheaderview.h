#pragma once
#include <QHash>
#include <QHeaderView>

// The views' header, painted by the program: a light strip, the sorted section in pale
// yellow with orange lines, hover and pressed gradients and a small sort arrow of its own.
class WHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit WHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Widens every shown section but the first (which the views size themselves) to its
    // whole title, in the language shown, and to the widest of the given sample texts
    // (section to text) its cells show; a section already wider stays.
    void fitSectionsToTitles(const QHash<int, QString> &samples = {});

    qint32 hoveredSection() const { return mHoveredSection; }
    qint32 pressedSection() const { return mPressedSection; }

public slots:
    void onSectionEntered(int section);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void setPressedSection(qint32 section);

    qint32 mHoveredSection = -1;
    qint32 mPressedSection = -1;
};
