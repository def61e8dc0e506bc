#!/usr/bin/env bash
# bench.sh [benchmark options...]: builds the benchmarks optimised in build/bench (or
# $TL_BENCH_DIR) and runs them; at the end each figure stands beside its reference from
# the same run. Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${TL_BENCH_DIR:-$here/build/bench}
export CCACHE_BASEDIR=$here CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTL_BENCH=ON -DTL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir" --target bench_tessaloom bench_shares bench_scan bench_thumbnails bench_chathistory bench_media bench_pictures bench_smallfiles --parallel "${TL_JOBS:-$(nproc)}"
# In a home of its own with a keyring of its own: the program signed in at start reads
# its stored password from the keychain, as a user's does.
bash "$here/tests/support/isolate.sh" bash "$here/tests/support/withkeyring.sh" "$dir/bin/bench_tessaloom" "$@"
"$dir/bin/bench_shares"
"$dir/bin/bench_scan"
"$dir/bin/bench_thumbnails"
"$dir/bin/bench_chathistory"
"$dir/bin/bench_media"
"$dir/bin/bench_pictures"
"$dir/bin/bench_smallfiles"
