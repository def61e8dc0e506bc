#pragma once
#include <QRegularExpressionValidator>

// A reg exp validator that beeps and emits invalid() on every input it refuses, and can
// explain the refusal (or a text about to be committed) for a balloon.
class KValidator : public QRegularExpressionValidator
{
    Q_OBJECT
public:
    KValidator(const QRegularExpression &regExp, QObject *parent);

    State validate(QString &input, int &position) const override;
    virtual QString invalidText(QValidator::State state) const;

    // The sound of a refused keystroke; replaceable so that tests can count it.
    using TBeep = void (*)();
    static void setBeep(TBeep beep);
    static void beep();

signals:
    void invalid() const;
};
