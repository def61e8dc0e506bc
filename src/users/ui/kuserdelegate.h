#pragma once
#include "widgets/kviewdelegate.h"

// Paints the rows of the user model: in the icon modes the avatar with the user's icon as
// a badge over the name and, greyed, how long ago the user was connected; in the list
// and details modes the icon and the name, in details followed by a greyed status line
// when there is room. Users not connected are painted in the disabled colours.
class KUserDelegate : public KViewDelegate
{
    Q_OBJECT
public:
    explicit KUserDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintPicture(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintTextUnder(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintSmallIcon(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintNameLine(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
