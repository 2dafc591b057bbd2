#!/usr/bin/env bash
# Builds the fuzz targets when needed and runs one of them.
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is tables, read_chan, unzip, damage, slicer, reader, cursor or
# list_file (or fuzz_<name>). The seed corpus is
# written by the test writer into $BUILD/seeds; the growing corpus is kept in
# $BUILD/corpus/TARGET and crash inputs land in $BUILD/artifacts/TARGET/.
# $VELK_FUZZ_BUILD overrides the build directory (default build-fuzz).
#
#   bash scripts/fuzz.sh --save TARGET INPUT NAME "what it showed"
# writes INPUT as text to fuzz/regressions/TARGET/NAME.hex, where the test
# suite replays it (tests/fuzz_regression_test.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--save" ]; then
    [ $# -eq 5 ] || { echo "usage: $0 --save TARGET INPUT NAME DESCRIPTION" >&2; exit 2; }
    out=fuzz/regressions/${2#fuzz_}/$4.hex
    mkdir -p "$(dirname "$out")"
    { printf '# %s\n' "$5"; od -An -v -tx1 "$3" | sed 's/^ //'; } >"$out"
    echo "$out"
    exit 0
fi

if [ $# -lt 2 ]; then
    echo "usage: $0 tables|read_chan|unzip|damage|slicer|reader|cursor|list_file SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=${1#fuzz_}
seconds=$2
shift 2
build=${VELK_FUZZ_BUILD:-build-fuzz}

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    gen=()
    command -v ninja >/dev/null && gen=(-G Ninja)
    CC=clang CXX=clang++ cmake -S . -B "$build" "${gen[@]}" -DVELK_BUILD_FUZZ=ON -DVELK_BUILD_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" velk_fuzz_seeds

seeds=$build/seeds
# Written again whenever the seed writer is newer than them.
if [ ! -d "$seeds/files" ] || [ "$build/fuzz/velk_fuzz_seeds" -nt "$seeds/files" ]; then
    rm -rf "$seeds"
    "$build/fuzz/velk_fuzz_seeds" "$seeds"
fi
case "$target" in
unzip) seed_dir=$seeds/unzip ;;
damage) seed_dir=$seeds/damage ;;
slicer | reader) seed_dir=$seeds/run ;;
cursor) seed_dir=$seeds/cursor ;;
list_file) seed_dir=$seeds/text ;;
*) seed_dir=$seeds/files ;;
esac

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
# stdout is closed (-close_fd_mask=1): the library's own messages would only
# slow the run down; the fuzzer reports on stderr.
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" "$seed_dir"
