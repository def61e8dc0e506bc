#!/usr/bin/env bash
# check-install.sh <build dir>: installs the build into a temporary prefix and checks what
# the desktop reads there: both desktop entries (desktop-file-validate), the AppStream
# metadata (appstreamcli, offline) and the icons. Then the installed program runs from
# the prefix: started with the session while "ConnectAtBoot" is off it ends at once, and
# a whole-program test signs it in against the stand-in server, which shows the news in a
# web view (the web engine's library comes from the prefix).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
id=example.tessaloom.TessaLoom
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tl-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
desktop-file-validate "$prefix/etc/xdg/autostart/$id.desktop"
grep -qx "Exec=$prefix/bin/tessaloom -system:startup" "$prefix/etc/xdg/autostart/$id.desktop" \
  || fail "the autostart entry does not start the installed program with -system:startup"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no ${size}x${size} icon"
done
program=$prefix/bin/tessaloom
[ -x "$program" ] || fail "no $program"
folder=$(dirname "$(readlink -f "$program")")
for file in libtl_web.so libtl_sound.so libtl_keychain.so libtl_upnp.so libtl_archive.so languages/tessaloom_fr.qm sounds/bell.wav blog/blog.css; do
  [ -e "$folder/$file" ] || fail "no $file in the program's folder $folder"
done

# Started with the session while automatic sign-in is off: it ends at once, with code 0.
home=$(mktemp -d "${TMPDIR:-/tmp}/tl-home.XXXXXX")
mkdir -p "$home/config/Orvendal" "$home/run"
chmod 700 "$home/run"
printf '[General]\nFirstRun=false\nConnectAtBoot=false\n' >"$home/config/Orvendal/TessaLoom.conf"
if ! HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/run TESSALOOM_INSTANCE_ID=TessaLoomInstallCheck timeout 60 "$program" -system:startup; then
  rm -rf "$home"
  fail "the installed program did not end at once with -system:startup and ConnectAtBoot off"
fi
rm -rf "$home"

# Signed in from the prefix: the whole-program test that opens the main window on the news.
# Tests share programs, so the suite says which program runs it, and with which name.
mapfile -t signedin < <(cd "$build" && ctest --show-only=json-v1 -R '^app/tst_tessaloomsignedin$' |
  python3 -c 'import json, sys; print("\n".join(json.load(sys.stdin)["tests"][0]["command"][-2:]))')
[ "${#signedin[@]}" -eq 2 ] || fail "the suite has no test app/tst_tessaloomsignedin"
TL_PROGRAM=$program "$here/tests/support/isolate.sh" "$here/tests/support/withkeyring.sh" \
  "${signedin[@]}" mainWindowOpensOnNewsAndComesForward
echo "check-install: $prefix passed"
