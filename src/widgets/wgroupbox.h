#pragma once
#include <QGroupBox>
#include <QPixmap>

// A white framed section with a bold grey title, an optional title picture and an
// optional line at the right of the title telling who may see the section's contents.
class WGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit WGroupBox(QWidget *parent = nullptr);
    WGroupBox(const QString &title, QWidget *parent = nullptr);

    // 1 nobody, 2 my users, 3 all; any other value shows no line. Repaints not by itself.
    void setVisibility(qint32 visibility);
    qint32 visibility() const { return mVisibility; }
    QString visibilityText() const { return mVisibilityText; }
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const { return mPixmap; }

    // Wide enough for the whole title: a box narrower than its title would cut it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void init();
    QFont titleFont() const;

    qint32 mVisibility = 0;
    QString mVisibilityText;
    QPixmap mVisibilityPixmap;
    QPixmap mPixmap;
};
