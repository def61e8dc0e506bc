#!/usr/bin/env bash
# check_gallery.sh <gallery program> [part of the names]: runs the gallery into a fresh
# folder and checks that every picture it promises is there and is a PNG file.
set -eu
gallery=$1
only=${2:-}
out=$(mktemp -d "${TMPDIR:-/tmp}/gallery.XXXXXX")
"$gallery" "$out" $only
expected=$("$gallery" --list $only)
missing=0
for name in $expected; do
  file="$out/$name.png"
  if [ ! -s "$file" ] || [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "missing or not a PNG: $name.png" >&2
    missing=1
  fi
done
[ -n "$expected" ] || { echo "the gallery promised no picture" >&2; exit 1; }
exit $missing
