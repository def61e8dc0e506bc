#pragma once

// One row of the country table: two-letter code, English and French names, UTF-8.
struct TCountry
{
    const char *code;
    const char *english;
    const char *french;
};

// The fixed table, in order of code; written by tools/countrytable.py.
constexpr int countryTableSize = 240;
extern const TCountry countryTable[countryTableSize];
