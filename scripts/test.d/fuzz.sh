#!/usr/bin/env bash
# fuzz.sh <build dir>: builds the libFuzzer targets with clang in build/fuzz (apart from
# the main build) and runs each for a bounded time; a crash or sanitizer report fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
dir=$here/build/fuzz
seconds=${TL_FUZZ_SECONDS:-30}
targets=(fuzz_frame fuzz_message fuzz_share fuzz_search fuzz_chathistory fuzz_chathtml)
export CCACHE_BASEDIR=$here CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTL_FUZZ=ON -DTL_BUILD_TESTS=OFF -DTL_UNITY=ON >/dev/null
fi
cmake --build "$dir" --target "${targets[@]}" --parallel "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Seeds: a keyed and a plain frame, a frame split oddly, a short length, a message.
seeds=$work/seeds
mkdir -p "$seeds/fuzz_frame" "$seeds/fuzz_message" "$seeds/fuzz_share" "$seeds/fuzz_search" "$seeds/fuzz_chathistory" "$seeds/fuzz_chathtml"
printf '\x01\x20\x12\x00\x16\x12\x2a\xca\xe4\x49\x9d\x2e\xca\x34\xe7\x74\x00\xe9\x9e\xd8' >"$seeds/fuzz_frame/keyed"
printf '\x02\x02\x12\x00\x01\x05\x01\x07\x00\x00\x00\x03\x00\x61\x0a\x62\x63\x00\x00\x00\x00\x00\x02\x00' >"$seeds/fuzz_frame/plain"
printf '\x00\x03\x01\x00\x0a\x00' >"$seeds/fuzz_frame/short"
printf '\x05\x04\x00\x03\x06\x07\x01\x01\x07\x00\x00\x00\x06\x00\x00\x00\x61\x00\x62\x00\x63\x00\x02\x00\x78\x79' >"$seeds/fuzz_message/fields"
printf '\x03\x02\x08\x09\x31\x75\x25\x00\x00\x2e\x93\x02\x02\x51\x00\x00\x00\x51\x00\x00\x00' >"$seeds/fuzz_message/date"
# A listing of \\Bob holding one folder F (id 5), in the newer layout.
printf '\x03\x04\x59\x00\x05\x00\x00\x00\x0a\x00\x00\x00\x5c\x00\x5c\x00\x42\x00\x6f\x00\x62\x00\x01\x00\x00\x00\x05\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x46\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe3\x84\x25\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$seeds/fuzz_share/listing"
# A delete request from an older contact naming the lowest id, whose failure goes back negated.
printf '\x00\x07\x07\x2c\x03\x00\x00\x00\x00\x02\x00\x00\x00\x15\x00\x00\x00\x84\x25\x00\xe3\x00\x00\x00\x02\x00\x00\x28\x00\x06\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91\x00\x04\x00\x00\x6d\x00\x00' >"$seeds/fuzz_share/delete-lowest-id"
# To a version-3 contact's search of \\Bob\F: the chain of F\a (ids 5, 6), the hit on it,
# a request for "*a*" and the end.
printf '\x03\x11\x91\x00\x02\x00\x00\x00\x05\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x46\x00\x01\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe3\x84\x25\x00\x88\x88\xa8\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\xe3\x84\x25\x00\x88\x88\xa8\x00\x02\x00\x00\x00\x00\x06\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x61\x00\x0a\x00\x00\x00\x00\x00\x00\x00\xe3\x84\x25\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\xe3\x84\x25\x00\x88\x88\xa8\x00\x02\x00\x00\x00\x00\x01\x00\x00\x00\xe3\x84\x25\x00\x88\x88\xa8\x00\x02\x00\x00\x00\x00\x02\x1e\x00\x01\x00\x00\x00\x06\x00\x00\x00\x12\x00\x00\x00\x5c\x00\x5c\x00\x42\x00\x6f\x00\x62\x00\x5c\x00\x46\x00\x5c\x00\x61\x00\x01\x0e\x00\x07\x00\x00\x00\x06\x00\x00\x00\x2a\x00\x61\x00\x2a\x00\x03\x04\x00\x01\x00\x00\x00' >"$seeds/fuzz_search/hits"
# A history of one record from seven to five ("a//b", "a/b"), after the header.
printf '\x00\x00\x00\x00\x00\x00\x00\x25\x8c\x06\x00\xa8\x88\x88\x02\x00\x00\x00\x07\x00\x00\x00\x0a\x00\x73\x00\x65\x00\x76\x00\x65\x00\x6e\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00\x01\x00\x00\x00\x08\x00\x66\x00\x69\x00\x76\x00\x65\x00\x00\x00\x08\x00\x61\x00\x2f\x00\x2f\x00\x62\x00\x00\x00\x06\x00\x61\x00\x2f\x00\x62\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x52' >"$seeds/fuzz_chathistory/one-record"

# Chat texts (after the byte that says how they came) naming files every way the toolkit's
# HTML reader fetches one, our own input's HTML, and an older client's compact text.
h=$seeds/fuzz_chathtml
printf '\x00<table background="/etc/passwd"><tr><td background="file:///dev/zero">a<table><tr><th background="../../x">b</th></tr></table></td></tr></table>' >"$h/background"
printf '\x02<p style="color:red; background-image:url(/dev/zero)">a</p><span style="background: url('"'"'file:///etc/hosts'"'"')">b</span>' >"$h/style-url"
printf '\x04<html><head><link rel="stylesheet" href="/etc/passwd"></head><body><style>@import url(file:///dev/zero); p { background-image: url(../x) }</style><p>a</p></body></html>' >"$h/style-sheets"
printf '\x00<img src="../../x.png"><img src="file:///etc/hosts" width="16" height="16"><img src="file&#58;//x"><tessaloom_seq>:p:</tessaloom_seq><tessaloom_img><img src="/x"></tessaloom_img>' >"$h/pictures"
printf '\x04<html><body style=" font-family:'"'"'Sans'"'"'; font-size:12pt;"><p style=" margin-top:0px; -qt-block-indent:0; text-indent:0px;"><span style=" color:#aa0000; font-weight:700;">hi</span> <img src=":/smileys/happy.png" /><tessaloom_seq>:)</tessaloom_seq><tessaloom_img><img src="/ressources/stil_7_2_1.png" width="40" height="30" /></tessaloom_img> <a href="https://example.org/">l</a></p></body></html>' >"$h/own-input"
printf '\x01/bbold/b /c00ff00green /o002 /lhttp://example.org//l //' >"$h/compact"

# The font configuration library keeps what it read until the process ends: not ours.
printf 'leak:libfontconfig.so\n' >"$work/lsan.supp"

# The targets run side by side, one per processor: each runs for a fixed time, so on two
# processors this halves the step.
run_one() { # <target>: 0 when it found nothing
  local t=$1 log=$work/$1.log
  mkdir -p "$work/$t"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$work/lsan.supp" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$dir/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=70000 \
        -print_final_stats=1 -artifact_prefix="$work/$t-" "$work/$t" "$seeds/$t" >"$log" 2>&1)
}
report() { # <target> <status>
  local t=$1 log=$work/$1.log
  echo "-- $t for ${seconds}s"
  if [ "$2" != 0 ]; then
    cat "$log"
    mkdir -p "$dir/artifacts"; cp "$work/$t"-* "$dir/artifacts/" 2>/dev/null || true
    echo "$t found a fault; reproducer kept in $dir/artifacts"
    return 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' "$log"
}
jobs=${TL_FUZZ_JOBS:-$(nproc)}
declare -A pid_of
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  run_one "$t" & pid_of[$t]=$!
  # As many at once as there are processors: wait for the batch before the next.
  if [ $(((i + 1) % jobs)) = 0 ] || [ $((i + 1)) = ${#targets[@]} ]; then
    for done_t in "${!pid_of[@]}"; do
      status=0; wait "${pid_of[$done_t]}" || status=$?
      report "$done_t" "$status" || failed=1
      unset "pid_of[$done_t]"
    done
  fi
done
exit $failed
