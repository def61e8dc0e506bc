// The client's country table, read into a namespace of the server's own: the two share the
// data, not a symbol.
#include "srvcountries.h"

namespace srvcountries {
#include "core/countrytable.cpp"
} // namespace srvcountries

bool srvIsCountryCode(const QString &code)
{
    for (const srvcountries::TCountry &country : srvcountries::countryTable) {
        if (code == QLatin1String(country.code))
            return true;
    }
    return false;
}
