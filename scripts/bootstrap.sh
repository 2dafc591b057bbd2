#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, and runs a demo or the
# whole test suite.
#   bash scripts/bootstrap.sh demo     write a sample run and read it back through the facade
#   bash scripts/bootstrap.sh window   write two runs, catalogue them, read a window across them
#   bash scripts/bootstrap.sh test     build and pass the test suite
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config zlib1g-dev liblzo2-dev libdeflate-dev libpugixml-dev libgtest-dev
    libbenchmark-dev libsqlite3-dev help2man python3-dev pybind11-dev python3-numpy python3-pytest python3-dask
    python3-distributed python3-tqdm python3-matplotlib python3-pandas python3-xarray python3-h5py python3-nbconvert
    python3-nbclient python3-ipykernel libhdf5-dev"

install_missing() {
    local missing=()
    for p in $PACKAGES; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}

install_missing
build
case "${1:-demo}" in
demo) ./build/examples/velk_demo ;;
window) ./build/examples/velk_window_demo ;;
test) ctest --test-dir build --output-on-failure -j"$(nproc)" ;;
*) echo "usage: $0 demo|window|test" >&2; exit 2 ;;
esac
