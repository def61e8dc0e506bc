#pragma once
#include "widgets/kvalidator.h"

#include <QPointer>

class KSharedItem;

// The name of a shared item edited in place: the characters no file name may hold are
// refused as they are typed, and one of my shared folders is also held to its folders'
// name rules. Its parent is the line edit it serves.
class KSharedItemValidator : public KValidator
{
    Q_OBJECT
public:
    KSharedItemValidator(KSharedItem *item, QObject *parent);

    State validate(QString &input, int &position) const override;
    QString invalidText(QValidator::State state) const override;

private:
    QPointer<KSharedItem> mItem;
};
