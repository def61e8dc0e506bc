#!/usr/bin/env bash
# check_catalogue.sh <lupdate> <source root>: every text of the program has its finished
# French translation. The checked-in catalogue is brought up to date from the sources
# into a copy (as lupdate would), and any entry left unfinished there is named.
set -eu
lupdate=$1
root=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/catalogue.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/resources/translations/tessaloom_fr.ts" "$work/tessaloom_fr.ts"
(cd "$root" && "$lupdate" -silent -locations none src app -ts "$work/tessaloom_fr.ts") >"$work/lupdate.log" 2>&1 || {
  cat "$work/lupdate.log" >&2
  exit 1
}
python3 - "$work/tessaloom_fr.ts" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
missing = []
for context in root.iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        translation = message.find("translation")
        kind = translation.get("type") if translation is not None else "unfinished"
        if kind in ("obsolete", "vanished"):
            continue
        empty = translation is None or not ((translation.text or "").strip() or translation.findall("numerusform"))
        if kind == "unfinished" or empty:
            missing.append("%s: %s" % (name, message.findtext("source")))
for line in missing:
    print("not translated:", line)
print("%d texts without a finished French translation" % len(missing))
sys.exit(1 if missing else 0)
PY
