#!/usr/bin/env bash
# docs/api.md shows each example of examples/api/ whole: the code block after
# a line "<!-- example: examples/api/NAME.cpp -->" must be that file, byte for
# byte, and every example must be shown.
#   check_doc.sh SOURCE_DIR
set -euo pipefail
src=$1
doc=$src/docs/api.md
status=0
for f in "$src"/examples/api/*.cpp; do
    rel=examples/api/${f##*/}
    shown=$(awk -v m="<!-- example: $rel -->" '
        $0 == m { found = 1; next }
        found == 1 && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$doc")
    if [ -z "$shown" ]; then
        echo "docs/api.md does not show $rel" >&2
        status=1
    elif [ "$shown" != "$(cat "$f")" ]; then
        echo "docs/api.md shows another $rel than the file:" >&2
        diff <(echo "$shown") "$f" >&2 || true
        status=1
    fi
done
exit $status
