#pragma once
#include "widgets/wdialog.h"

class QLabel;
class QLineEdit;

// Asks for one line of text. Title, subtitle, label and initial text are plain text.
class WInputDialog : public WDialog
{
    Q_OBJECT
public:
    WInputDialog(const QPixmap &pixmap, const QString &title, const QString &subTitle, const QString &label,
                 qint32 maxLength, const QString &text, QWidget *parent = nullptr);

    // Routes Ok to another slot of this dialog (a SLOT() signature) instead of textValidated.
    void setAcceptSlot(const char *slot);
    QLineEdit *lineEdit() const { return mEdit; }

signals:
    void textValidated(const QString &text);

public slots:
    void emit_textValidated();

private:
    QLabel *mLabel = nullptr;
    QLineEdit *mEdit = nullptr;
};
