#pragma once
#include "widgets/wdialog.h"

#include <QButtonGroup>

class QStackedLayout;
class WTabDialogButton;

// A dialog of several pages, one shown at a time, picked with a column of tabs down the
// left side of the content panel. All page buttons share the widest button's width.
class WTabDialog : public WDialog
{
    Q_OBJECT
public:
    explicit WTabDialog(QWidget *parent = nullptr);

    void addPage(QWidget *page, const QIcon &icon, const QString &text);
    // Returns the index shown before.
    int setCurrentIndex(int index);
    int currentIndex() const;
    void setPageButtonsEnabled(bool enabled);

    QStackedLayout *stackedLayout() const { return mStack; }
    WTabDialogButton *pageButton(int index) const;
    QRect pageButtonsRect() const;

signals:
    void currentChanged(int index);

public slots:
    void setCurrentLayoutIndex(int index);

private:
    QButtonGroup mButtonGroup;
    QStackedLayout *mStack = nullptr;
};
