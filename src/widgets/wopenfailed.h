#pragma once
#include "widgets/wdialog.h"

class QLineEdit;
class QPushButton;

// Says that no program opened an address or a local file or folder, and shows it,
// selectable, with a button that copies it: the user can still open it by hand.
class WOpenFailed : public WDialog
{
    Q_OBJECT
public:
    WOpenFailed(const QString &shown, bool isLocal, QWidget *parent = nullptr);

    // Shows the dialog, not waited for, over parent.
    static WOpenFailed *showFailure(const QString &shown, bool isLocal, QWidget *parent = nullptr);

    QLineEdit *addressEdit() const { return mAddress; }
    QPushButton *copyButton() const { return mCopy; }

private:
    QLineEdit *mAddress;
    QPushButton *mCopy;
};
