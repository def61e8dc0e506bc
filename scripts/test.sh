#!/usr/bin/env bash
# Builds everything in Debug with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test headless. Any failure or sanitizer report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build=${TL_BUILD_DIR:-$here/build/ci}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
for extra in "$here"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra" "$build"
done
