#!/usr/bin/env bash
# Makes the README's sample page, docs/report-page.png, with the tool itself: demo data,
# a report composed in the window (offscreen), laid out as the PDF, its first page as PNG.
set -euo pipefail
source "$(dirname "$0")/common.sh"
install_missing_packages
build qx-demo-data qx-demo-report qx-render-report
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=offscreen
"$BUILD/bin/qx-demo-data" "$work/demo" >/dev/null
"$BUILD/bin/qx-demo-report" "$work/demo" "$work/snapshot.json" >/dev/null
# From the demo folder, whose controller files give the page its readings and digest.
(cd "$work/demo" && "$BUILD/bin/qx-render-report" "$work/snapshot.json" "$work/report.pdf")
# A4 landscape at 110 dots per inch: 1287 pixels wide.
pdftoppm -png -r 110 -f 1 -l 1 -singlefile "$work/report.pdf" "$work/page"
mv "$work/page.png" "$ROOT/docs/report-page.png"
echo "Written: $ROOT/docs/report-page.png"
