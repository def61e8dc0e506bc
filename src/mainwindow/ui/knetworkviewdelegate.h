#pragma once
#include <QRect>
#include <QStyledItemDelegate>

// Paints the network tree's rows, users with their icon, name, status and alert, and
// sets and groups with their counts; edits a user's surname or a group's name in place
// with the object's name validator, whose refusals show in a balloon.
class KNetworkViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KNetworkViewDelegate(QObject *parent = nullptr);

    // Where the parts of a user row go, and the texts as drawn (elided).
    struct TUserRow
    {
        QRect icon;
        QRect name;
        QString nameText;
        // Empty when there is no room for the status.
        QRect status;
        QString statusText;
        // Null when the row has no alert.
        QRect alert;
    };
    static TUserRow userRow(const QStyleOptionViewItem &option, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

public slots:
    void onInvalidInput();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void paintUser(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintNode(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
