#pragma once
#include "widgets/kvalidator.h"

#include <QPointer>

class KObject;

// The validator of a user's surname or a group's name edited in place: the characters of
// the kind's names, then the users' and groups' own name checks. Its parent is the line
// edit it serves.
class KObjectValidator : public KValidator
{
    Q_OBJECT
public:
    KObjectValidator(KObject *object, QObject *parent);

    State validate(QString &input, int &position) const override;
    QString invalidText(QValidator::State state) const override;

private:
    QString check(const QString &text) const;

    QPointer<KObject> mObject;
};
