/*
 * Judges a name in two steps: the pattern refuses forbidden characters at once, then the object's
 * own check holds back a text that is not yet a valid name. The same check supplies the message
 * shown for such a text.
 */
#include "widgets/kobjectvalidator.h"

#include "core/kobject.h"
#include "users/kgroup.h"
#include "users/kuser.h"

#include <QLineEdit>

namespace {
// The messages show these lists; they must match the character classes in regExpFor().
const QString kUserCharacters = QStringLiteral("#/&\\");
const QString kGroupCharacters = QStringLiteral("#/+&\\");

QRegularExpression regExpFor(const KObject *object)
{
    // A surname may be empty and may hold a plus sign, a group name neither. A null object gets
    // the group pattern.
    if (object && object->kind() == KObject::USER)
        return QRegularExpression(QStringLiteral("[^#/&\\\\]*"));
    return QRegularExpression(QStringLiteral("[^#/+&\\\\]+"));
}
} // namespace

KObjectValidator::KObjectValidator(KObject *object, QObject *parent)
    : KValidator(regExpFor(object), parent)
    , mObject(object)
{ }

QString KObjectValidator::check(const QString &text) const
{
    // An empty result means no objection, so once the object is deleted the pattern alone decides.
    if (!mObject)
        return QString();
    switch (mObject->kind()) {
    case KObject::USER: return KUser::checkSurname(text, qobject_cast<KUser *>(mObject.data()));
    case KObject::GROUP: return KGroup::checkName(text, qobject_cast<KGroup *>(mObject.data()));
    default: return QString();
    }
}

QValidator::State KObjectValidator::validate(QString &input, int &position) const
{
    const State state = KValidator::validate(input, position);
    if (state != Acceptable)
        return state;
    // Intermediate rather than Invalid lets the user type on through a text that fails the check.
    return check(input).isEmpty() ? Acceptable : Intermediate;
}

QString KObjectValidator::invalidText(QValidator::State state) const
{
    auto *edit = qobject_cast<QLineEdit *>(parent());
    if (!mObject || !edit)
        return QString();
    const QString name = edit->text().trimmed();
    switch (mObject->kind()) {
    case KObject::GROUP:
        if (state == Invalid)
            return tr("The name cannot contain these characters: %1").arg(kGroupCharacters);
        return check(name);
    case KObject::USER:
        if (state == Invalid)
            return tr("The surname cannot contain these characters: %1").arg(kUserCharacters);
        return check(name);
    default: return QString();
    }
}
