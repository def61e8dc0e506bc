#!/usr/bin/env bash
# Builds the client and the stand-in server (Release, as users run it), starts the server on
# loopback with two demo accounts, a headless client signed in as "demo2" that shares a
# small sample folder, and a visible client for you to sign in as "demo" (password
# "demo1234"): demo2 shows connected at once, with files to browse, search and download.
# Each copy listens on a port of its own, chosen free here.
# The demo keeps its own settings, data and server store in build/run/demo, so your own
# settings are never touched.
#   bash scripts/run-client.sh [client arguments...]   start (or reuse a running demo)
#   bash scripts/run-client.sh --demo2                  a visible client as demo2 beside it
#   bash scripts/run-client.sh --stop                   stop the clients and the server
# Quitting the visible demo client also stops what this command started.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/run
demo=${TESSALOOM_DEMO_DIR:-$build/demo}
state=$demo/run.state
# The start that owns the demo (its end stops it all), the visible client's pid and whether
# its web engine runs with the sandbox ("on") or without ("off").
owner=$demo/run.owner
client_pid_file=$demo/demo.pid
sandbox_file=$demo/demo.sandbox
server_bin=$build/bin/tessaloom-server
client_bin=$build/bin/tessaloom

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

# The running demo, as the last start wrote it down: server pid, its address, demo2's pid.
server_pid="" url="" demo2_pid=""
[ -f "$state" ] && read -r server_pid url demo2_pid < "$state" || true

server_answers() {
  [ -n "$url" ] && python3 - "$url" <<'PY' 2>/dev/null
import sys, urllib.parse, socket
u = urllib.parse.urlsplit(sys.argv[1])
socket.create_connection((u.hostname, u.port), timeout=2).close()
PY
}

# A client of the demo, by its settings and single-instance id: a second start hands its
# arguments to the running copy and ends.
client_env() { # <name> <instance id>
  local home=$demo/$1
  echo XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TESSALOOM_INSTANCE_ID="$2"
}
quit_client() { # <name> <instance id>: asks a running copy to quit
  [ -x "$client_bin" ] && [ -d "$demo/$1/config" ] || return 0
  env $(client_env "$1" "$2") QT_QPA_PLATFORM=offscreen timeout 20 "$client_bin" -system:quit >/dev/null 2>&1 || true
}

stop_all() {
  quit_client demo TessaLoomDemo
  quit_client demo2 TessaLoomDemo2
  quit_client demo2-visible TessaLoomDemo2Visible
  if alive "$demo2_pid"; then
    for _ in $(seq 1 50); do alive "$demo2_pid" || break; sleep 0.1; done
    kill -- -"$demo2_pid" 2>/dev/null || true
  fi
  if alive "$server_pid"; then kill "$server_pid" 2>/dev/null || true; fi
  rm -f "$state" "$owner" "$client_pid_file" "$sandbox_file"
}

# Only the start that owns the demo stops it when its client ends: a start that restarted
# the client has taken it over.
owner_exit() {
  if [ "$(cat "$owner" 2>/dev/null)" = "$$" ]; then stop_all; fi
}

sandbox_off() { [ -n "${QTWEBENGINE_DISABLE_SANDBOX:-}" ] && [ "$QTWEBENGINE_DISABLE_SANDBOX" != 0 ]; }

if [ "${1:-}" = "--stop" ]; then
  stop_all
  echo "the demo is stopped"
  exit 0
fi

# What installing and building print goes to a log; a failure shows its end.
mkdir -p "$build"
build_log=$build/build.log
: > "$build_log"
failed() { echo "$1 failed; the end of $build_log:" >&2; tail -n 40 "$build_log" >&2; exit 1; }
echo "checking the packages it needs (log: $build_log)"
bash "$here/scripts/install-deps.sh" >> "$build_log" 2>&1 < /dev/null || failed "installing the packages"
# Built as CI's Release half is (in batches, through the compiler cache), without tests.
# A build folder configured otherwise by an older run is configured again.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'TL_UNITY:BOOL=ON' "$build/CMakeCache.txt"; then
  rm -f "$build/build.ninja"
fi
echo "building the client and the stand-in server (the first time takes a while)"
# Ninja's "[done/all]" lines become one line a tenth of the way.
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTL_UNITY=ON -DTL_BUILD_TESTS=OFF 2>&1 |
  tee -a "$build_log" | awk '
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, 2, RLENGTH - 2), n, "/")
      step = int(10 * n[1] / n[2])
      if (n[2] > 20 && step > last) { printf "  built %d%%\n", 10 * step; fflush(); last = step }
    }' || failed "building"
mkdir -p "$demo/server"

# A demo whose server is gone leaves no client pointed at it: everything stops first.
reuse=false
if alive "$server_pid" && server_answers; then
  reuse=true
  echo "the demo runs already: stand-in server at $url"
else
  stop_all
  server_pid="" url="" demo2_pid=""
fi

if [ "${1:-}" = "--demo2" ] && ! $reuse; then
  echo "start the demo first: bash $0" >&2
  exit 1
fi

# Asked for the sandbox off while the demo's client runs with it on: that client quits and
# this start brings it back without the sandbox; the server and demo2 go on.
restart=false
if $reuse && [ "${1:-}" != "--demo2" ] && sandbox_off && [ "$(cat "$sandbox_file" 2>/dev/null)" != off ]; then
  restart=true
  echo "restarting your client with the web engine's sandbox off (the server and demo2 go on)"
  old_client=$(cat "$client_pid_file" 2>/dev/null || true)
  echo $$ > "$owner"
  quit_client demo TessaLoomDemo
  for _ in $(seq 1 300); do alive "$old_client" || break; sleep 0.1; done
  if alive "$old_client"; then kill "$old_client" 2>/dev/null || true; sleep 1; fi
fi

seed() {
  local out
  if ! out=$("$server_bin" --data "$demo/server" "$@" 2>&1); then
    case $out in
      *"is taken"*|*"cannot make these two contacts"*) ;;
      *) echo "$out" >&2; return 1 ;;
    esac
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

user_id() { # <name>: the account's id in the stand-in's store
  python3 - "$demo/server/tessaloom-server.sqlite" "$1" <<'PY'
import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute("SELECT id FROM users WHERE name = ?", (sys.argv[2],)).fetchone()
print(row[0] if row else "")
PY
}

# Settings of one demo client: this server (also as the website), its own port, no UPnP,
# no first-run page, and the user's name in the sign-in dialog; "remembered" marks the
# sign-in as saved, so a start with the system signs in with the keyring's password.
configure() { # <name> <user> <port> [remembered]
  python3 - "$demo/$1/config/Orvendal/TessaLoom.conf" "$url" "$2" "$3" "${4:-}" "$(user_id "$2")" \
    "$demo/$1/downloads" <<'PY'
import configparser, os, sys
path, url, user, port, remembered, user_id, downloads = sys.argv[1:8]
conf = configparser.ConfigParser(interpolation=None, strict=False)
conf.optionxform = str
if os.path.exists(path):
    conf.read(path)
for section in ("General", "Network", "WOpenNetwork"):
    if not conf.has_section(section):
        conf.add_section(section)
conf.set("General", "FirstRun", "false")
conf.set("General", "ConnectAtBoot", "true")
conf.set("Network", "CommandServer", url)
conf.set("Network", "Website", url)
conf.set("Network", "UPnP", "false")
conf.set("Network", "Port", port)
# Two demo clients on this machine dial each other's private address: keep it on loopback.
conf.set("Network", "PrivateAddress", "127.0.0.1")
if not conf.get("WOpenNetwork", "defaultUser", fallback=""):
    conf.set("WOpenNetwork", "defaultUser", user)
# Downloads stay in the demo's folder, out of the user's own, unless one was chosen.
if user_id:
    if not conf.has_section(user_id):
        conf.add_section(user_id)
    if not conf.get(user_id, "Traffic\\TrafficDownloadPath", fallback=""):
        conf.set(user_id, "Traffic\\TrafficDownloadPath", downloads)
if remembered:
    # Quoted as Qt writes it: a bare ";" would start a comment.
    conf.set("WOpenNetwork", "users\\" + user, '"yes;"')
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w") as f:
    conf.write(f, space_around_delimiters=False)
PY
}

# demo2's sample folder, made once: a few texts, a picture drawn here, a file of 4 MiB.
make_samples() {
  python3 - "$demo/samples" <<'PY'
import os, struct, sys, zlib
root = sys.argv[1]
# Marked as made beside the folder, not in it, so the marker is not shared.
made = root + ".made"
if os.path.exists(os.path.join(root, ".made")):
    os.rename(os.path.join(root, ".made"), made)
if os.path.exists(made):
    sys.exit(0)
os.makedirs(os.path.join(root, "Notes"), exist_ok=True)
texts = {
    "Welcome.txt": "Hello from demo2!\nThis folder is shared with my contacts: browse it, search it, download from it.\n",
    "Notes/Shopping list.txt": "bread\nmilk\ncoffee\ntomatoes\n",
    "Notes/Recipe - pancakes.txt": "200 g flour, 2 eggs, 30 cl milk, a pinch of salt. Rest for an hour.\n",
}
for name, text in texts.items():
    with open(os.path.join(root, name), "w") as f:
        f.write(text)
# A 320 x 200 picture: a sky, a sun and hills, written as PNG by hand.
w, h = 320, 200
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        r, g, b = 110 + y // 3, 170 + y // 5, 235
        if (x - 250) ** 2 + (y - 50) ** 2 < 28 ** 2:
            r, g, b = 255, 214, 64
        if y > 140 + 20 * __import__("math").sin(x / 40.0):
            r, g, b = 60, 150 + (x % 40) // 4, 70
        rows += bytes((r, g, b))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
with open(os.path.join(root, "Hills.png"), "wb") as f:
    f.write(png)
with open(os.path.join(root, "Holiday video (4 MiB).bin"), "wb") as f:
    f.write(os.urandom(4 * 1024 * 1024))
open(made, "w").close()
PY
}

# demo2's shared folder, where its client reads its definitions at sign-in.
share_samples() { # <demo2 id>
  local definitions=$demo/demo2/data/Orvendal/TessaLoom/$1/sharedfolders
  mkdir -p "$definitions"
  python3 - "$definitions/Samples.xml" "$demo/samples" <<'PY'
import sys
from xml.sax.saxutils import escape
with open(sys.argv[1], "w") as f:
    f.write("<sharedfolder><name>Samples</name><source>%s</source><access>3</access>"
            "<forallgroups>1</forallgroups></sharedfolder>" % escape(sys.argv[2]))
PY
}

# A client signed in silently at its start ("-system:startup"), without a window: its
# password waits in a keyring of its own, in a D-Bus session of its own.
start_headless() { # <name> <user> <instance id> <log>
  local home=$demo/$1
  mkdir -p "$home/config" "$home/data"
  setsid env HOME="$home" $(client_env "$1" "$3") QT_QPA_PLATFORM=offscreen \
    dbus-run-session -- bash -c '
      printf "demo-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
      printf "%s" demo1234 | secret-tool store --label="TessaLoom/$0" user "$0" server TessaLoom type plaintext
      exec "$1" -system:startup' "$2" "$client_bin" > "$4" 2>&1 < /dev/null &
  echo $!
}

if ! $reuse; then
  seed adduser demo demo1234 demo@example.org
  seed adduser demo2 demo1234 demo2@example.org
  seed befriend demo demo2

  log=$demo/server.log
  : > "$log"
  "$server_bin" --data "$demo/server" --listen 127.0.0.1:0 > "$demo/server.out" 2>> "$log" &
  server_pid=$!
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^listening \(http[^ ]*\)$/\1/p' "$demo/server.out" | head -n 1)
    [ -n "$url" ] && break
    alive "$server_pid" || { echo "the stand-in server did not start:" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$url" ] || { echo "the stand-in server did not say where it listens" >&2; exit 1; }
  echo "stand-in server at $url (log: $log)"
fi

if [ "${1:-}" = "--demo2" ]; then
  shift
  # A visible demo2 signs demo2 in from a second place: the headless one goes first.
  quit_client demo2 TessaLoomDemo2
  configure demo2-visible demo2 "$(free_port)"
  echo "sign in as demo2 / demo1234 (its log: $demo/demo2-visible.log)"
  exec env $(client_env demo2-visible TessaLoomDemo2Visible) "$client_bin" "$@" >> "$demo/demo2-visible.log" 2>&1
fi

if ! alive "$demo2_pid"; then
  make_samples
  id=$(user_id demo2)
  share_samples "$id"
  configure demo2 demo2 "$(free_port)" remembered
  demo2_pid=$(start_headless demo2 demo2 TessaLoomDemo2 "$demo/demo2.log")
  echo "demo2 signs in without a window, sharing $demo/samples (log: $demo/demo2.log)"
fi
echo "$server_pid $url $demo2_pid" > "$state"

if ! $reuse || $restart; then
  # This start owns the demo: when its client ends, so do demo2 and the server.
  echo $$ > "$owner"
  trap 'owner_exit' EXIT
fi

configure demo demo "$(free_port)"
echo "your client's log: $demo/demo.log"
# As root, unless the client runs (or is to run) without the sandbox already.
if [ "$(id -u)" -eq 0 ] && ! sandbox_off && { ! $reuse || [ "$(cat "$sandbox_file" 2>/dev/null)" != off ]; }; then
  echo "note: as root the web engine does not run with its sandbox on, so web pages (news, blogs) show"
  echo "      a short note instead; everything else works. To see them: QTWEBENGINE_DISABLE_SANDBOX=1 bash $0"
fi
echo "sign in as demo / demo1234 (no account of your own yet? \"Create new user...\" in the sign-in window)"
if $reuse && ! $restart; then
  # The running client takes these arguments and comes forward.
  env $(client_env demo TessaLoomDemo) "$client_bin" "$@" >> "$demo/demo.log" 2>&1
  exit 0
fi
if sandbox_off; then echo off > "$sandbox_file"; else echo on > "$sandbox_file"; fi
# What the client says goes to its log, so this note stays the last lines here.
env $(client_env demo TessaLoomDemo) "$client_bin" "$@" >> "$demo/demo.log" 2>&1 &
client=$!
echo "$client" > "$client_pid_file"
wait "$client"
