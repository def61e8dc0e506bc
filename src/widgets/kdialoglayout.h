#pragma once
#include <QVBoxLayout>

// Vertical form layout of dialogs: each label sits above its field.
class KDialogLayout : public QVBoxLayout
{
    Q_OBJECT
public:
    explicit KDialogLayout(QWidget *parent = nullptr);

    // The text is shown as plain text (with '&' marking the buddy's mnemonic).
    void addRow(const QString &text, QWidget *field);
    void addRow(QWidget *label, QWidget *field);
    void addRow(QWidget *widget);
};
