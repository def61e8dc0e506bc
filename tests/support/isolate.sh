#!/usr/bin/env bash
# Runs one test with its own home, XDG folders, temp and runtime folders, so settings,
# data folders and single-instance sockets of parallel tests never meet.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/tl-test.XXXXXX")
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
       XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
here=$(cd "$(dirname "$0")" && pwd)
# No test reaches the system bus, so none can power the machine off through logind.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$root/no-system-bus
# No test opens a browser or file manager: the desktop's handler here opens nothing.
mkdir -p "$root/bin"
printf '#!/bin/sh\nexit 0\n' >"$root/bin/xdg-open"
chmod 755 "$root/bin/xdg-open"
export PATH=$root/bin:$PATH
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The program's own limit (CTest's) ends a hang; Qt Test's default of 300 s a function was
# stricter than that, and a long function on a busy machine ran into it.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-1200000}
export QTWEBENGINE_DISABLE_SANDBOX=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$here/ubsan.supp}
"$@"
rc=$?
rm -rf "$root"
exit $rc
