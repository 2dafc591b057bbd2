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
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
consumer=$src/examples/consumer
fail() { echo "consumer check: $*" >&2; exit 1; }
[ $# -eq 2 ] || { echo "usage: $0 build|run|headers DIR" >&2; exit 2; }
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
    local run file bin expected
    run=$(mktemp -d)
    file=$(velk_daq_mkfiles --generation 2024 --dir "$run" --channel BPM.X,SPECT_FLOAT,zlib \
        --channel TOROID.Q,SPECT_INT16,lzo,every=2)
    expected=$(printf 'velkdaq %s: 2 channels\nBPM.X 10\nTOROID.Q 5' "$(velk_daq_mkfiles --version | cut -d' ' -f3)")
    for bin in "$dir"/consumer-*; do
        [ "$("$bin" "$file")" = "$expected" ] || { rm -rf "$run"; fail "${bin##*/} printed the wrong channels"; }
        echo "${bin##*/}: ok"
    done
    rm -rf "$run"
}

case $1 in
build) headers_compile "$(pkg-config --variable=includedir velkdaq)"; build_three_ways; needs_sonames ;;
run) prints_channels ;;
headers) headers_compile "$dir" ;;
*) echo "usage: $0 build|run|headers DIR" >&2; exit 2 ;;
esac
