/*
 * Passes on QIntValidator's verdict unchanged and adds the shared beep and a signal for Invalid
 * alone, so a number still being typed stays silent.
 */
#include "widgets/kintvalidator.h"

#include "widgets/kvalidator.h"

KIntValidator::KIntValidator(QObject *parent)
    : QIntValidator(parent)
{ }

KIntValidator::KIntValidator(int bottom, int top, QObject *parent)
    : QIntValidator(bottom, top, parent)
{ }

QValidator::State KIntValidator::validate(QString &input, int &position) const
{
    const State state = QIntValidator::validate(input, position);
    if (state == Invalid) {
        KValidator::beep();
        emit invalid();
    }
    return state;
}
