/*
 * Checks a name in two stages: the allowed characters first, through KValidator, and then
 * checkName() for a shared folder of mine. validate() and invalidText() both ask myFolder()
 * whether the second stage applies, so they agree on the items it covers.
 */
#include "shares/ui/kshareditemvalidator.h"

#include "shares/ksharedfolderme.h"

#include <QLineEdit>

namespace {
KSharedFolderMe *myFolder(KSharedItem *item)
{
    // A deleted item reads as null through the QPointer, and then only the characters are checked.
    return item && item->isSharedFolder() && item->isMine() ? qobject_cast<KSharedFolderMe *>(item) : nullptr;
}
} // namespace

KSharedItemValidator::KSharedItemValidator(KSharedItem *item, QObject *parent)
    : KValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"<>|]+")), parent)
    , mItem(item)
{ }

QValidator::State KSharedItemValidator::validate(QString &input, int &position) const
{
    const State state = KValidator::validate(input, position);
    if (state != Acceptable)
        return state;
    KSharedFolderMe *folder = myFolder(mItem);
    // Intermediate lets the user type on through a name that is refused so far, where Invalid
    // would block the keystroke.
    if (folder && !KSharedFolderMe::checkName(input, folder).isEmpty())
        return Intermediate;
    return Acceptable;
}

QString KSharedItemValidator::invalidText(QValidator::State state) const
{
    if (state == Invalid)
        return tr("The name cannot contain these characters: /\\:*?\"<>|");
    KSharedFolderMe *folder = myFolder(mItem);
    auto *edit = qobject_cast<QLineEdit *>(parent());
    if (!folder || !edit)
        return QString();
    return KSharedFolderMe::checkName(edit->text().trimmed(), folder);
}
