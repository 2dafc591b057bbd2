#!/usr/bin/env bash
# Lists the symbols each shared library exports (nm -D, demangled) and fails
# on any that no pattern of the allow-lists matches, as the linker's version
# script should have kept it inside. Lists are joined with ":".
#   bash scripts/check_exports.sh cmake/exports.txt build/src/libvelkdaq.so ...
set -euo pipefail
IFS=: read -r -a lists <<<"$1"
shift
mapfile -t patterns < <(sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "${lists[@]}" | grep -v -e '^#' -e '^$')

allowed() {
    local p
    for p in "${patterns[@]}"; do
        # shellcheck disable=SC2053  # the pattern is a glob on purpose
        [[ $1 == $p ]] && return 0
    done
    return 1
}

status=0
for lib in "$@"; do
    total=0
    unexpected=()
    # "address type name": the name starts after 16 hex digits and the type.
    while IFS= read -r name; do
        total=$((total + 1))
        allowed "$name" || unexpected+=("$name")
    done < <(nm -D --defined-only -C "$lib" | cut -c20-)
    echo "$lib: $total exported, ${#unexpected[@]} unexpected"
    if [ "$total" -eq 0 ]; then
        echo "  exports nothing: is the version script complete?" >&2
        status=1
    fi
    for name in "${unexpected[@]}"; do echo "  unexpected: $name" >&2; done
    [ ${#unexpected[@]} -eq 0 ] || status=1
done
exit $status
