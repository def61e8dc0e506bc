#pragma once
#include "widgets/wdialog.h"

#include <QList>
#include <QPointer>

class KSharedItem;
class WSharedCustomize;

// "Customization": the customization editor of my selected items in a dialog of its own.
// OK applies the edited values to each item and saves its record; the dialog closes
// unchanged when an edited item goes.
class WSharedItemEdit : public WDialog
{
    Q_OBJECT
public:
    // Shown at once, without waiting; it deletes itself when closed.
    static WSharedItemEdit *open(const QList<KSharedItem *> &items, QWidget *parent);
    WSharedItemEdit(const QList<KSharedItem *> &items, QWidget *parent);
    ~WSharedItemEdit() override;

    WSharedCustomize *customize() const { return mCustomize; }

public slots:
    void acceptEdit();

private:
    void itemGoing();

    QList<QPointer<KSharedItem>> mItems;
    WSharedCustomize *mCustomize;
};
