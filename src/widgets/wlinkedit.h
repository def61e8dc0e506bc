#pragma once
#include "widgets/wdialog.h"

class QLineEdit;

// "Add link": the address of a link and the text it shows.
class WLinkEdit : public WDialog
{
    Q_OBJECT
public:
    static WLinkEdit *open(const QString &address, QWidget *parent);
    WLinkEdit(const QString &address, QWidget *parent);

    QLineEdit *textEdit() const { return mTextEdit; }
    QLineEdit *addressEdit() const { return mAddressEdit; }

signals:
    void linkAccepted(const QString &address, const QString &text);

public slots:
    void acceptLink();
    void updateAccept();

private:
    QLineEdit *mTextEdit;
    QLineEdit *mAddressEdit;
};
