#!/usr/bin/env bash
# build.sh <build dir> [cmake options...]: configure (once) and build everything
# (TL_JOBS jobs at once, all cores by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
export CCACHE_BASEDIR=$here CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
fi
cmake --build "$dir" --parallel "${TL_JOBS:-$(nproc)}"
