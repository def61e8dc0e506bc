#pragma once
#include <QIntValidator>

// An integer validator that beeps and emits invalid() on every input it refuses, like
// KValidator.
class KIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    explicit KIntValidator(QObject *parent);
    KIntValidator(int bottom, int top, QObject *parent);

    State validate(QString &input, int &position) const override;

signals:
    void invalid() const;
};
