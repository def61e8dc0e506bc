#pragma once
#include <QString>

// Whether a text is the lower-case two-letter code of a country of the client's table.
bool srvIsCountryCode(const QString &code);
