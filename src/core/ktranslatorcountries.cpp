// The country functions of KTranslator, over the table of countrytable.cpp.
#include "core/countrytable.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"

#include <QPixmap>

namespace {
// The French column only for the running language code "FR", exactly.
bool frenchColumn()
{
    const KMainServices *app = KMainServices::instance();
    const KTranslator *translator = app ? app->translator() : nullptr;
    return translator && translator->languageCode() == QLatin1String("FR");
}

QString nameOf(const TCountry &row, bool french)
{
    return QString::fromUtf8(french ? row.french : row.english);
}

// A flag file is named by a code from a profile: only two lower-case letters make a name.
bool isCodeShaped(const QString &code)
{
    return code.size() == 2 && code.at(0) >= QLatin1Char('a') && code.at(0) <= QLatin1Char('z')
        && code.at(1) >= QLatin1Char('a') && code.at(1) <= QLatin1Char('z');
}
}

QString KTranslator::countryName(const QString &code)
{
    for (const TCountry &row : countryTable) {
        if (code == QLatin1String(row.code))
            return nameOf(row, frenchColumn());
    }
    return QString();
}

QString KTranslator::countryCode(const QString &name)
{
    const bool french = frenchColumn();
    for (const TCountry &row : countryTable) {
        if (name == nameOf(row, french))
            return QString::fromLatin1(row.code);
    }
    return QString();
}

QPixmap KTranslator::countryFlag(const QString &code)
{
    if (!isCodeShaped(code))
        return QPixmap();
    return QPixmap(QStringLiteral("images:flags/") + code + QStringLiteral(".png"));
}

QStringList KTranslator::countryNames()
{
    const bool french = frenchColumn();
    QStringList names;
    names.reserve(countryTableSize);
    for (const TCountry &row : countryTable)
        names << nameOf(row, french);
    return names;
}
