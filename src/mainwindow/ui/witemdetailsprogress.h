#pragma once
#include <QColor>
#include <QPixmap>
#include <QTextDocument>
#include <QWidget>

// The details pane's transfer page: state picture, a progress bar at most 100 pixels wide
// with its text, and a table of the transfer's state, user, speed and remaining time.
class WItemDetailsProgress : public QWidget
{
    Q_OBJECT
public:
    explicit WItemDetailsProgress(QWidget *parent = nullptr);

    void setIcon(const QPixmap &icon);
    // Clamped to 0..1.
    void setProgress(double progress);
    void setColor(const QColor &color);
    void setProgressText(const QString &text);
    void setTable(const QString &html);

    double progress() const { return mProgress; }
    QString table() const { return mTable; }
    // The room the table takes, below tableTop.
    QSizeF tableSize() const { return mDocument.size(); }
    // Where the bar is painted.
    QRect barRect() const;

    QSize sizeHint() const override;

    // The table stands this far below the page's top, under the bar.
    static constexpr int tableTop = 10;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap mIcon;
    double mProgress = 0;
    QColor mColor;
    QString mProgressText;
    QString mTable;
    QTextDocument mDocument;
};
