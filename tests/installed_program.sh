#!/usr/bin/env bash
# installed_program.sh install|deb BUILD_DIR
# Installs the build into a temporary prefix (install: cmake --install; deb: the package
# cpack makes, unpacked) and starts the installed program as its desktop entry does,
# offscreen and with a clean environment. It must find its resources, start in
# "~/Quellix Reports", which the launcher creates, and end cleanly when asked to terminate.
# Placed beside the installed program, the report renderer makes a report with the
# default logo from the installed resources.
set -euo pipefail
mode="$1"
build="$2"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/qxinstall.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$tmp"/out "$tmp"/err; do
        [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}

case "$mode" in
install)
    cmake --install "$build" --prefix "$tmp/root/usr" >/dev/null
    ;;
deb)
    (cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
    deb="$(ls "$tmp"/package/quellix-report-tool_*.deb)"
    depends="$(dpkg-deb -f "$deb" Depends)"
    echo "Depends: $depends"
    for package in libqt5widgets5 libqt5svg5 libqcustomplot2.1 libsqlite3-0 zlib1g libqpdf \
        fonts-urw-base35 fonts-wqy-microhei; do
        [[ "$depends" == *"$package"* ]] || fail "the package does not depend on $package"
    done
    dpkg-deb -x "$deb" "$tmp/root"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

prefix="$tmp/root/usr"
for f in bin/reporttool bin/quellix-report-tool bin/qx-verify-report \
    share/reporttool/resources/reporttool1.ui \
    share/reporttool/resources/qxlogo2.svg share/applications/quellix-report-tool.desktop \
    share/icons/hicolor/64x64/apps/quellix-report-tool.png; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ ! -e "$prefix/bin/resources" ] || fail "resources lie beside the installed program"
grep -qx "Exec=quellix-report-tool" "$prefix/share/applications/quellix-report-tool.desktop" ||
    fail "the desktop entry does not start the launcher"
grep -qx "Icon=quellix-report-tool" "$prefix/share/applications/quellix-report-tool.desktop" ||
    fail "the desktop entry names another icon"

# As the desktop starts it: the launcher, a home folder and nothing else but the platform.
# Named by a relative path, the launcher still finds the program after changing folder.
mkdir "$tmp/home"
cd "$tmp"
env -i HOME="$tmp/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    root/usr/bin/quellix-report-tool >"$tmp/out" 2>"$tmp/err" &
pid=$!
# The program takes termination requests from its first debug line on; it ends on one only
# from an event loop, which runs once the window is up (here under the message that the
# new folder holds no controller data).
for _ in $(seq 600); do
    [ -s "$tmp/out" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$tmp/out" ] || fail "the installed program wrote nothing"
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
[ -f "$tmp/home/Quellix Reports/reporttool.db" ] ||
    fail "the program did not start in ~/Quellix Reports"
grep -q "cannot" "$tmp/err" && fail "the installed program reported a failure"
# A folder that cannot be used (here a file of that name) is told in a message that waits
# for the user, not only on standard error.
mkdir "$tmp/home2"
touch "$tmp/home2/Quellix Reports"
env -i HOME="$tmp/home2" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    root/usr/bin/quellix-report-tool >"$tmp/out" 2>"$tmp/err" &
pid=$!
for _ in $(seq 600); do
    grep -q "cannot be used" "$tmp/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "Quellix Reports\" cannot be used" "$tmp/err" || fail "the unusable folder was not told"
sleep 0.5
kill -TERM "$pid" 2>/dev/null || fail "the program did not wait in its message"
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "the program ended with status $status after its message"
# Started by a user who cannot write to the folder, the message names the folder.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    chmod 755 "$tmp"
    mkdir -m 755 "$tmp/locked"
    (cd "$tmp/locked" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME=/nonexistent PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
        "$prefix/bin/reporttool" >"$tmp/out" 2>"$tmp/err") &
    pid=$!
    for _ in $(seq 600); do
        grep -q "cannot be written to" "$tmp/err" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "The folder $tmp/locked cannot be written to" "$tmp/err" ||
        fail "the folder that cannot be written to was not named"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    [ ! -e "$tmp/locked/reporttool.db" ] || fail "a database was made in the locked folder"
fi
# Its usage, without opening anything.
mkdir "$tmp/help"
(cd "$tmp/help" && "$prefix/bin/reporttool" --help >"$tmp/out" 2>"$tmp/err") ||
    fail "reporttool --help failed"
grep -q "^usage: reporttool" "$tmp/out" || fail "reporttool --help printed no usage"
[ -z "$(ls -A "$tmp/help")" ] || fail "reporttool --help left files behind"
# A reader of its debug lines that goes away (a pager, a launcher that stopped reading)
# does not end it.
mkdir "$tmp/pipe"
mkfifo "$tmp/fifo"
(cd "$tmp/pipe" && exec env -i HOME="$tmp/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/reporttool" >"$tmp/fifo" 2>"$tmp/err") &
pid=$!
head -n 1 "$tmp/fifo" >/dev/null
for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the program ended when the reader of its output went away"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status after its reader went away"

# The renderer shares the program's code for pages and resources; beside the installed
# program it finds the default logo where the program would.
[ -x "$build/bin/qx-render-report" ] || fail "build qx-render-report first"
cp "$build/bin/qx-render-report" "$prefix/bin/"
cat >"$tmp/snapshot.json" <<'JSON'
{"serial": "QX-1", "cert_ids": [], "attach_ids": [], "charts": {"Installed": {"master_channel": "Ch 1", "slave_channels": [], "thermocouples": [], "chart_dt_start": 1714629600000.0, "chart_dt_end": 1714653600000.0, "chart_custom_legend": {}, "show_notes_txt": false, "applied_zoom": null, "serial": "QX-1", "controller_id": "10.0.0.21", "flag_multi_db": false, "label_grid_size_txt": "Grid size", "chart_img": "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"925\" height=\"617\"><polyline points=\"10,600 400,100 900,120\" stroke=\"red\" fill=\"none\"/></svg>", "chart_img_zoom_rect": null, "notes": {}}}, "title_fields": {"Serial No.": "QX-1", "Temperature Unit": "Fahrenheit"}, "appendix_fields": {}, "controller_id": "10.0.0.21", "flag_multi_db": false}
JSON
env -i HOME="$tmp/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/qx-render-report" "$tmp/snapshot.json" "$tmp/report.pdf" \
    >"$tmp/out" 2>"$tmp/err" || fail "the installed renderer could not make a report"
pages="$(pdfinfo "$tmp/report.pdf" | sed -n 's/^Pages: *//p')"
[ "$pages" = 1 ] || fail "the report has ${pages:-no} pages instead of 1"
echo "PASS: $mode"
