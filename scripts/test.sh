#!/usr/bin/env bash
# Builds everything in Debug with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test headless, then scripts/test.d/*.sh (the fuzzers); then builds Release, the
# build users run, runs every test there and checks the Release build installed into a
# temporary prefix (scripts/check-install.sh). TL_CI_RELEASE=0 leaves that second half
# out. Any failure or sanitizer report fails the run. TL_TEST_JOBS tests run at once: two
# per processor by default, as many tests spend most of their time waiting (the gallery
# lets each picture settle, watchers wait out their quiet periods, whole-program tests
# wait on the client and the stand-in), which one per processor left idle.
# Both builds compile the libraries in batches (half the compile time on two processors);
# a developer's own build may leave batches off to find a missing include.
# TL_TEST_LOAD=1 runs the tests on a busy machine: one busy process per processor (as
# nproc counts them, so taskset narrows both) beside the tests, not the builds. A test
# waits for what it needs, never for a fixed time, so it passes all the same.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
san=${TL_BUILD_DIR:-$here/build/ci}
rel=${TL_RELEASE_BUILD_DIR:-$here/build/ci-release}
jobs=${TL_TEST_JOBS:-$(( 2 * $(nproc) ))}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

step() { echo "== $1 ($(date -u +%H:%M:%S))"; }

load=()
start_load() {
  [ "${TL_TEST_LOAD:-0}" = 1 ] || return 0
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    load+=("$!")
  done
  echo "   (beside ${#load[@]} busy processes)"
}
stop_load() {
  for pid in "${load[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  load=()
}
trap stop_load EXIT

step "sanitizer build"
bash "$here/scripts/build.sh" "$san" -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON -DTL_UNITY=ON
step "sanitizer tests"
start_load
(cd "$san" && ctest --output-on-failure --parallel "$jobs" --timeout 1200)
for extra in "$here"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra")"
  bash "$extra" "$san"
done
stop_load
if [ "${TL_CI_RELEASE:-1}" = 0 ]; then
  step "done"
  exit 0
fi
step "release build"
bash "$here/scripts/build.sh" "$rel" -DCMAKE_BUILD_TYPE=Release -DTL_UNITY=ON
step "release tests"
start_load
(cd "$rel" && ctest --output-on-failure --parallel "$jobs" --timeout 1200)
step "install"
bash "$here/scripts/check-install.sh" "$rel"
stop_load
step "done"
