#!/usr/bin/env bash
# Builds everything in Debug with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test headless, then scripts/test.d/*.sh (the fuzzers). With TL_CI_RELEASE=1 it
# also builds Release, the build users run, runs every test there and checks the Release
# build installed into a temporary prefix (scripts/check-install.sh); that second half
# stays off by default until a whole run of it has passed here. Any failure or sanitizer
# report fails the run. TL_TEST_JOBS tests run at once (one per processor by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
san=${TL_BUILD_DIR:-$here/build/ci}
rel=${TL_RELEASE_BUILD_DIR:-$here/build/ci-release}
jobs=${TL_TEST_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

step() { echo "== $1 ($(date -u +%H:%M:%S))"; }

step "sanitizer build"
bash "$here/scripts/build.sh" "$san" -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON
step "sanitizer tests"
(cd "$san" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
for extra in "$here"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra")"
  bash "$extra" "$san"
done
if [ "${TL_CI_RELEASE:-0}" != 1 ]; then
  step "done"
  exit 0
fi
step "release build"
bash "$here/scripts/build.sh" "$rel" -DCMAKE_BUILD_TYPE=Release
step "release tests"
(cd "$rel" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
step "install"
bash "$here/scripts/check-install.sh" "$rel"
step "done"
