#!/usr/bin/env bash
# Builds the client (without sanitizers) and runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build=$here/build/run
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF
exec "$build/bin/tessaloom" "$@"
