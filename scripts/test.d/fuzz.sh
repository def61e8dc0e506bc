#!/usr/bin/env bash
# fuzz.sh <build dir>: builds the libFuzzer targets with clang in build/fuzz (apart from
# the main build) and runs each for a bounded time; a crash or sanitizer report fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
dir=$here/build/fuzz
seconds=${TL_FUZZ_SECONDS:-30}
targets=(fuzz_frame fuzz_message fuzz_share)
export CCACHE_BASEDIR=$here CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTL_FUZZ=ON -DTL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir" --target "${targets[@]}" --parallel "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Seeds: a keyed and a plain frame, a frame split oddly, a short length, a message.
seeds=$work/seeds
mkdir -p "$seeds/fuzz_frame" "$seeds/fuzz_message" "$seeds/fuzz_share"
printf '\x01\x20\x12\x00\x16\x12\x2a\xca\xe4\x49\x9d\x2e\xca\x34\xe7\x74\x00\xe9\x9e\xd8' >"$seeds/fuzz_frame/keyed"
printf '\x02\x02\x12\x00\x01\x05\x01\x07\x00\x00\x00\x03\x00\x61\x0a\x62\x63\x00\x00\x00\x00\x00\x02\x00' >"$seeds/fuzz_frame/plain"
printf '\x00\x03\x01\x00\x0a\x00' >"$seeds/fuzz_frame/short"
printf '\x05\x04\x00\x03\x06\x07\x01\x01\x07\x00\x00\x00\x06\x00\x00\x00\x61\x00\x62\x00\x63\x00\x02\x00\x78\x79' >"$seeds/fuzz_message/fields"
printf '\x03\x02\x08\x09\x31\x75\x25\x00\x00\x2e\x93\x02\x02\x51\x00\x00\x00\x51\x00\x00\x00' >"$seeds/fuzz_message/date"
# A listing of \\Bob holding one folder F (id 5), in the newer layout.
printf '\x03\x04\x59\x00\x05\x00\x00\x00\x0a\x00\x00\x00\x5c\x00\x5c\x00\x42\x00\x6f\x00\x62\x00\x01\x00\x00\x00\x05\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x46\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe3\x84\x25\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$seeds/fuzz_share/listing"

for t in "${targets[@]}"; do
  echo "-- $t for ${seconds}s"
  mkdir -p "$work/$t"
  log=$work/$t.log
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$dir/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=70000 \
        -print_final_stats=1 -artifact_prefix="$work/$t-" "$work/$t" "$seeds/$t" >"$log" 2>&1); then
    cat "$log"
    mkdir -p "$dir/artifacts"; cp "$work/$t"-* "$dir/artifacts/" 2>/dev/null || true
    echo "$t found a fault; reproducer kept in $dir/artifacts"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' "$log"
done
