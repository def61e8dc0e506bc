#!/usr/bin/env python3
"""Writes src/core/countrytable.cpp, the program's fixed table of 240 countries.

Run from anywhere: python3 tools/countrytable.py [output]
Reads Debian's iso-codes (package iso-codes): the ISO 3166-1 and 3166-3 JSON files for
the codes and English names, and the French gettext catalogues for the French names.
Only the standard library is used.

The list of codes is the program's own and fixed: it keeps "an" (Netherlands Antilles)
and "cs" (Serbia and Montenegro), long withdrawn from ISO 3166-1, and has none of the
codes added since ("gg", "im", "je", "me", "rs", ...), because profiles stored with the
central server use these codes. English names are written with one capital and without
accents; a few rows are fixed by hand (FIXED below).
"""
import gettext
import json
import os
import sys
import unicodedata

ISO = "/usr/share/iso-codes/json"
LOCALE = "/usr/share/locale/fr/LC_MESSAGES"
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUTPUT = os.path.join(ROOT, "src", "core", "countrytable.cpp")

CODES = """
ad ae af ag ai al am an ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br
bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cs cu cv cx cy cz de dj dk dm do
dz ec ee eg eh er es et fi fj fk fm fo fr ga gb gd ge gf gh gi gl gm gn gp gq gr gs gt gu
gw gy hk hm hn hr ht hu id ie il in io iq ir is it jm jo jp ke kg kh ki km kn kp kr kw ky
kz la lb lc li lk lr ls lt lu lv ly ma mc md mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw
mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py
qa re ro ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr st sv sy sz tc td tf tg th tj
tk tl tm tn to tr tt tv tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw
""".split()

# Withdrawn codes, taken from ISO 3166-3 by their four-letter code ("cs" names two
# former countries there).
FORMER = {"an": "ANHH", "cs": "CSXX"}

# Rows whose names are fixed by hand: (English, French).
FIXED = {
    "ad": ("Andorra", "Andorre"),
    "an": ("Netherlands antilles", "Antilles néerlandaises"),
    "ax": ("Aland islands", "Aland, îles d'"),
    # Both Congos are "Congo" in French: a French name of "Congo" reads back as "cd".
    "cd": ("Congo, the democratic republic of the", "Congo"),
    "cg": ("Congo", "Congo"),
    "cs": ("Serbia and montenegro", "Serbie-et-Monténégro"),
    "fr": ("France", "France"),
    "gb": ("United kingdom", "Royaume-uni"),
    "ru": ("Russian federation", "Russie, Féderation de"),
    "um": ("United states minor outlying islands", "Îles mineures éloignées des États-Unis"),
    "us": ("United States of America", "États-Unis d'Amérique"),
    "zw": ("Zimbabwe", "Zimbabwe"),
}


def fold(text):
    """Accents dropped, then one capital: "Côte d'Ivoire" -> "Cote d'ivoire"."""
    plain = "".join(c for c in unicodedata.normalize("NFKD", text) if not unicodedata.combining(c))
    if not plain.isascii():
        raise SystemExit("name not foldable to ASCII: %r" % text)
    return plain[:1].upper() + plain[1:].lower()


def catalogue(name):
    with open(os.path.join(LOCALE, name), "rb") as f:
        return gettext.GNUTranslations(f)


def rows():
    with open(os.path.join(ISO, "iso_3166-1.json"), encoding="utf-8") as f:
        current = {e["alpha_2"].lower(): e for e in json.load(f)["3166-1"]}
    with open(os.path.join(ISO, "iso_3166-3.json"), encoding="utf-8") as f:
        former = {e["alpha_4"]: e for e in json.load(f)["3166-3"]}
    fr_current = catalogue("iso_3166-1.mo")
    fr_former = catalogue("iso_3166-3.mo")

    table = []
    for code in CODES:
        if code in FIXED:
            english, french = FIXED[code]
        elif code in FORMER:
            name = former[FORMER[code]]["name"]
            english, french = fold(name), fr_former.gettext(name)
        else:
            name = current[code]["name"]
            english, french = fold(name), fr_current.gettext(name)
        table.append((code, english, french))
    return table


def check(table):
    codes = [row[0] for row in table]
    if len(table) != 240 or codes != sorted(codes) or len(set(codes)) != 240:
        raise SystemExit("the table must hold 240 distinct codes in order")
    for column in (1, 2):
        seen = {}
        for row in table:
            seen.setdefault(row[column], []).append(row[0])
        twice = {name: c for name, c in seen.items() if len(c) > 1}
        allowed = {"Congo": ["cd", "cg"]} if column == 2 else {}
        if twice != allowed:
            raise SystemExit("names found twice: %r" % twice)


def literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(table, path):
    lines = [
        "// Written by tools/countrytable.py from Debian's iso-codes: run it again rather than",
        "// editing this file.",
        '#include "core/countrytable.h"',
        "",
        "const TCountry countryTable[countryTableSize] = {",
    ]
    for code, english, french in table:
        lines.append("    {%s, %s, %s}," % (literal(code), literal(english), literal(french)))
    lines.append("};")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    table = rows()
    check(table)
    write(table, sys.argv[1] if len(sys.argv) > 1 else OUTPUT)


if __name__ == "__main__":
    main()
