#!/usr/bin/env bash
# Fails on any place in the libraries' sources that writes to standard output
# or standard error itself instead of through the message sink (the sink's
# own files, velk_message.cpp and the helpers of message_out.h and
# message_stream.h, alone may).
#   bash scripts/check_messages.sh DIR...
set -euo pipefail
call='(^|[^[:alnum:]_:.>])(std::)?(printf|vprintf|fprintf|vfprintf|puts|fputs|putchar|fputc|putc|perror|fwrite|fflush)[[:space:]]*\(|std::(cout|cerr|clog)\b'
found=$(grep -rnE --include='*.cpp' --include='*.h' "$call" "$@" |
        grep -vE '/(velk_message\.cpp|message_out\.(h|cpp)|message_stream\.h):' |
        grep -vE ':[0-9]+:[[:space:]]*//' || true)
if [ -n "$found" ]; then
    echo "writes that bypass the message sink:" >&2
    echo "$found" >&2
    exit 1
fi
echo "no write bypasses the message sink in: $*"
