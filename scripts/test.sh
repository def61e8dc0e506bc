#!/usr/bin/env bash
# Builds everything twice and runs every test headless in each: in Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer, then in Release, the build users run.
# Between the two, scripts/test.d/*.sh (the fuzzers); after them, the Release build is
# installed into a temporary prefix and checked there (scripts/check-install.sh). Any
# failure or sanitizer report fails the run.
#
# The sanitizer build here is compiled at -O1 with line tables only: the tests run about
# twice as fast as at -O0 and the reports still name file and line. TL_TEST_JOBS tests
# run at once (twice the processors by default: most of them wait on sockets, timers
# and child processes rather than compute).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
san=${TL_BUILD_DIR:-$here/build/ci}
rel=${TL_RELEASE_BUILD_DIR:-$here/build/ci-release}
jobs=${TL_TEST_JOBS:-$(($(nproc) * 2))}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

step() { echo "== $1 ($(date -u +%H:%M:%S))"; }

step "sanitizer build"
bash "$here/scripts/build.sh" "$san" -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
step "sanitizer tests"
(cd "$san" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
for extra in "$here"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra")"
  bash "$extra" "$san"
done
step "release build"
bash "$here/scripts/build.sh" "$rel" -DCMAKE_BUILD_TYPE=Release
step "release tests"
(cd "$rel" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
step "install"
bash "$here/scripts/check-install.sh" "$rel"
step "done"
