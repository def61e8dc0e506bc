/*
 * Adds a sound and a signal to each refusal of the pattern. The sound is one function pointer for
 * the whole program, which KIntValidator uses too.
 */
#include "widgets/kvalidator.h"

#include <QApplication>

namespace {
KValidator::TBeep sBeep = nullptr;
}

KValidator::KValidator(const QRegularExpression &regExp, QObject *parent)
    : QRegularExpressionValidator(regExp, parent)
{ }

QValidator::State KValidator::validate(QString &input, int &position) const
{
    const State state = QRegularExpressionValidator::validate(input, position);
    if (state == Invalid) {
        beep();
        emit invalid();
    }
    return state;
}

QString KValidator::invalidText(QValidator::State) const
{
    // An empty text means there is nothing to explain; KViewDelegate then lets Return through.
    return QString();
}

void KValidator::setBeep(TBeep beep)
{
    sBeep = beep;
}

void KValidator::beep()
{
    if (sBeep)
        sBeep();
    else
        QApplication::beep();
}
