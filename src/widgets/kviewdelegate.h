#pragma once
#include "widgets/ktextcolumns.h"

#include <QStyledItemDelegate>

class KValidator;
class QLineEdit;

// Base delegate of the item browser's rows: icon items hold two lines of text under the
// icon, the name editor opens under the icon, and a refused name shows the balloon
// "Invalid name". Subclasses give the editor a KValidator (parented to the line edit)
// through fitNameEditor(). A details row's text cell too narrow for its text asks, once
// for each width, for the room that shows it whole.
class KViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KViewDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Space between an icon and the text under it.
    static int iconTextGap(const QSize &iconSize);

    // What every name editor of a view does with its KValidator (parented to the line
    // edit): a refused key shows the balloon with this title; Return or Enter on a text
    // the validator does not accept shows it too and is eaten, so nothing is sent.
    static void showRefusedKey(QObject *validator, const QString &title);
    static bool refuseUnacceptableReturn(QObject *editor, QEvent *event, const QString &title);

    // Another details view over the same rows asks for its widths anew.
    void forgetCutTexts() { mCut.forget(); }

signals:
    // A painted text is wider than its column: the column's width that shows it whole.
    // Emitted while painting: connect it queued.
    void textCut(int column, int width) const;

public slots:
    void nameInvalid();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    // Paints an enabled row's own background (selected, hovered, pressed; no hover while
    // the view drags) and gives the option to paint the rest with: without selection,
    // hover or focus, which that background already shows.
    static QStyleOptionViewItem paintRowBackground(QPainter *painter, const QStyleOptionViewItem &given);
    // The validator of a name editor, whose refusals go to nameInvalid(), and the
    // longest name it takes.
    void fitNameEditor(QLineEdit *edit, KValidator *validator, int maxLength) const;
    // Called by a subclass as it paints a details row's text cell.
    void noteCutText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    KCutTexts mCut;
};
