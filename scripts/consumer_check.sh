#!/usr/bin/env bash
# Checks the installed velkdaq package as another project sees it, outside
# the source tree. Both steps fail on the first fault.
#   bash scripts/consumer_check.sh build DIR
#       every installed header compiles on its own; examples/consumer is
#       built into DIR three ways (CMake package, pkg-config, plain compiler
#       flags), and each binary needs the libraries by their sonames
#   bash scripts/consumer_check.sh run DIR
#       each binary in DIR prints the channels of a sample file written by
#       the installed velk_daq_mkfiles (run it again once only the run-time
#       package is left)
#   bash scripts/consumer_check.sh headers INCLUDEDIR
#       only the headers, installed under INCLUDEDIR/velkdaq (the suite's
#       test installed_headers)
#   bash scripts/consumer_check.sh prefix PREFIX DIR
#       a tree installed with `cmake --install BUILD --prefix PREFIX`:
#       examples/consumer built into DIR through the CMake package and
#       pkg-config found there alone, and run on a file written by
#       PREFIX's own velk_daq_mkfiles
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
consumer=$src/examples/consumer
fail() { echo "consumer check: $*" >&2; exit 1; }
usage() { echo "usage: $0 build|run|headers DIR | prefix PREFIX DIR" >&2; exit 2; }
[ $# -eq 2 ] || [ "${1:-}" = prefix ] || usage
dir=$2

# Each header of $1/velkdaq compiles on its own, found only there.
headers_compile() {
    local h
    [ -d "$1/velkdaq" ] || fail "no header directory $1/velkdaq"
    for h in "$1"/velkdaq/*.h; do
        echo "#include <velkdaq/${h##*/}>" | c++ -std=c++17 -fsyntax-only -I"$1" -x c++ - ||
            fail "the installed header ${h##*/} does not compile on its own"
    done
}

build_three_ways() {
    mkdir -p "$dir"
    cmake -S "$consumer" -B "$dir/cmake-build" >/dev/null
    cmake --build "$dir/cmake-build" >/dev/null
    cp "$dir/cmake-build/consumer" "$dir/consumer-cmake"
    # shellcheck disable=SC2046  # pkg-config's output is a list of flags
    c++ -std=c++17 "$consumer/consumer.cpp" -o "$dir/consumer-pkgconfig" $(pkg-config --cflags --libs velkdaq)
    c++ -std=c++17 "$consumer/consumer.cpp" -o "$dir/consumer-plain" -lvelkdaq -lvelkevutl
}

needs_sonames() {
    local bin lib
    for bin in "$dir"/consumer-*; do
        for lib in libvelkdaq.so.0 libvelkevutl.so.0; do
            readelf -d "$bin" | grep -q "(NEEDED).*\[$lib\]" || fail "${bin##*/} does not need $lib by its soname"
        done
    done
}

prints_channels() {
    local run file bin expected mkfiles=${1:-velk_daq_mkfiles}
    run=$(mktemp -d)
    file=$("$mkfiles" --generation 2024 --dir "$run" --channel BPM.X,SPECT_FLOAT,zlib \
        --channel TOROID.Q,SPECT_INT16,lzo,every=2)
    expected=$(printf 'velkdaq %s: 2 channels\nBPM.X 10\nTOROID.Q 5' "$("$mkfiles" --version | cut -d' ' -f3)")
    for bin in "$dir"/consumer-*; do
        [ "$("$bin" "$file")" = "$expected" ] || { rm -rf "$run"; fail "${bin##*/} printed the wrong channels"; }
        echo "${bin##*/}: ok"
    done
    rm -rf "$run"
}

# The consumer against a tree installed under an arbitrary prefix, found
# through that prefix alone: its pkg-config file must point into it.
in_prefix() {
    local prefix pcdir
    prefix=$(cd "$1" && pwd)
    pcdir=$(dirname "$(find "$prefix" -name velkdaq.pc | head -n 1)")
    [ -f "$pcdir/velkdaq.pc" ] || fail "no velkdaq.pc under $prefix"
    mkdir -p "$dir"
    cmake -S "$consumer" -B "$dir/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$dir/cmake-build" >/dev/null
    cp "$dir/cmake-build/consumer" "$dir/consumer-cmake"
    # shellcheck disable=SC2046  # pkg-config's output is a list of flags
    c++ -std=c++17 "$consumer/consumer.cpp" -o "$dir/consumer-pkgconfig" \
        $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs velkdaq) \
        -Wl,-rpath,"$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir velkdaq)" ||
        fail "the consumer does not build with the flags of $pcdir/velkdaq.pc"
    # A tree configured for a system prefix has no run path of its own.
    LD_LIBRARY_PATH="$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir velkdaq)${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        prints_channels "$prefix/bin/velk_daq_mkfiles"
}

case $1 in
build) headers_compile "$(pkg-config --variable=includedir velkdaq)"; build_three_ways; needs_sonames ;;
run) prints_channels ;;
headers) headers_compile "$dir" ;;
prefix) [ $# -eq 3 ] || usage; dir=$3; in_prefix "$2" ;;
*) usage ;;
esac
