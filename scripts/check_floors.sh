#!/usr/bin/env bash
# The core library is built in floors, lowest first: store, report, chart, pdf, app.
# A file may include its own floor and those below; this fails on any include that runs
# upward and names each one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FLOORS=(store report chart pdf app)

rank() {
    local i
    for i in "${!FLOORS[@]}"; do
        if [ "${FLOORS[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
for floor in "${FLOORS[@]}"; do
    own=$(rank "$floor")
    while IFS= read -r hit; do
        [ -n "$hit" ] || continue
        included=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$hit")
        other=$(rank "$included")
        if [ "$other" -gt "$own" ]; then
            echo "upward include (${floor} -> ${included}): ${hit#"$ROOT/"}" >&2
            status=1
        fi
    done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' -r "$ROOT/src/$floor" || true)
done
if [ "$status" -eq 0 ]; then
    echo "Floors hold: no include runs upward."
fi
exit "$status"
