#!/usr/bin/env bash
# Builds the client and the stand-in server (without sanitizers), starts the server on
# loopback with a demo account, and runs the client pointed at it, UPnP off.
# The demo keeps its own settings, data and server store in build/run/demo, so your own
# settings are never touched; the demo account is made once: name "demo", password
# "demo1234" (and "demo2"/"demo1234", a contact of "demo").
# Extra arguments go to the client.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build=$here/build/run
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF
server_bin=$build/bin/tessaloom-server
client_bin=$build/bin/tessaloom

demo=${TESSALOOM_DEMO_DIR:-$build/demo}
mkdir -p "$demo/server" "$demo/config" "$demo/data"

seed() {
  local out
  if ! out=$("$server_bin" --data "$demo/server" "$@" 2>&1); then
    case $out in
      *"is taken"*|*"cannot make these two contacts"*) ;;
      *) echo "$out" >&2; return 1 ;;
    esac
  fi
}
seed adduser demo demo1234 demo@example.org
seed adduser demo2 demo1234 demo2@example.org
seed befriend demo demo2

log=$demo/server.log
: > "$log"
"$server_bin" --data "$demo/server" --listen 127.0.0.1:0 > "$demo/server.out" 2>> "$log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening \(http[^ ]*\)$/\1/p' "$demo/server.out" | head -n 1)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "the stand-in server did not start:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the stand-in server did not say where it listens" >&2; exit 1; }
echo "stand-in server at $url (log: $log)"

# The client's settings for the demo: this server (also as the website), no UPnP, no
# first-run web page, and the demo user's name already in the sign-in dialog.
python3 - "$demo/config/Orvendal/TessaLoom.conf" "$url" <<'PY'
import configparser, os, sys
path, url = sys.argv[1], sys.argv[2]
conf = configparser.ConfigParser(interpolation=None, strict=False)
conf.optionxform = str
if os.path.exists(path):
    conf.read(path)
for section in ("General", "Network", "WOpenNetwork"):
    if not conf.has_section(section):
        conf.add_section(section)
conf.set("General", "FirstRun", "false")
conf.set("Network", "CommandServer", url)
conf.set("Network", "Website", url)
conf.set("Network", "UPnP", "false")
# Two demo clients on this machine dial each other's private address: keep it on loopback.
conf.set("Network", "PrivateAddress", "127.0.0.1")
if not conf.get("WOpenNetwork", "defaultUser", fallback=""):
    conf.set("WOpenNetwork", "defaultUser", "demo")
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w") as f:
    conf.write(f, space_around_delimiters=False)
PY

echo "sign in as demo / demo1234"
XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data TESSALOOM_INSTANCE_ID=TessaLoomDemo \
  "$client_bin" "$@"
