#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>

class KObject;

// The title box of the object page's header, right of the avatar: title, subtitle and
// status of the object a path names, outlined in the active or inactive colour (or the
// community's), the object's actions as context menu, no wider than the room the
// community logo leaves.
class WPageTitle : public QWidget
{
    Q_OBJECT
public:
    WPageTitle(const QString &path, QWidget *parent);
    ~WPageTitle() override;

    void setPath(const QString &path);
    void updateSize();

    KObject *object() const { return mObject; }
    QString title() const { return mTitle; }
    QString subTitle() const { return mSubTitle; }
    // The lines as painted: whole where the box has their room, elided where it has not.
    QStringList shownLines() const;
    QString status() const { return mStatus; }
    QColor borderColor() const { return mBorderColor; }
    QColor textColor() const { return mTextColor; }

    QSize sizeHint() const override;

    static const QColor activeColor;
    static const QColor inactiveColor;

public slots:
    void objectModified();
    void callContextMenu(const QPoint &point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont lineFont(int points) const;
    QRect linesRect() const;
    void updateToolTip();

    QPointer<KObject> mObject;
    // An object was followed: its loss marks the title as deleted, once.
    bool mFollowing = false;
    QString mTitle;
    QString mSubTitle;
    QString mStatus;
    QColor mBorderColor;
    QColor mTextColor;
};
