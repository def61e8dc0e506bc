#pragma once
#include "widgets/ktextcolumns.h"

#include <QStyledItemDelegate>

// Paints the rows of the transfers page: the program's item background, the icon with
// its state drawn over it, the progress bar in the state's colour, "Yes" for a shutdown
// at the end, categories in a larger grey font, and the transfers the user did not
// start faded. Tool tips show names as plain text. A text cell too narrow for its text
// asks, once for each width, for the room that shows it whole.
class KTrafficItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KTrafficItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // A tool tip that shows names from contacts as they are written, never as markup.
    static QString plainToolTip(const QString &text);

signals:
    // A painted text (state, user, size, speed, time left) is wider than its column: the
    // column's width that shows it whole. Emitted while painting: connect it queued.
    void textCut(int column, int width) const;

private:
    KCutTexts mCut;
};
