#!/usr/bin/env bash
# withkeyring.sh <command...>: runs the command in a private D-Bus session with its own
# unlocked gnome-keyring, so a test keeps secrets through the system keychain without
# touching anyone's. Run it inside isolate.sh (its keyring lives in that HOME). When no
# keyring can be started the command still runs, with TL_KEYRING_MISSING saying why.
set -u
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  export TL_KEYRING_MISSING="dbus-run-session or gnome-keyring-daemon is not installed"
  exec "$@"
fi
exec dbus-run-session -- bash -c '
  # A throw-away password: an empty one makes the keyring ask through a prompter window.
  if ! out=$(printf "throwaway" | gnome-keyring-daemon --unlock --components=secrets 2>&1); then
    export TL_KEYRING_MISSING="gnome-keyring-daemon did not start: $out"
  fi
  # The keyring ends with the session bus when the command is done.
  exec "$@"
' withkeyring "$@"
