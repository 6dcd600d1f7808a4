#!/usr/bin/env bash
# Runs a program on a private Xvfb server (a free display of its own choosing, no TCP), with the
# xcb platform, and stops the server afterwards.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    echo "run-under-xvfb: Xvfb is not installed (Debian package xvfb)" >&2
    exit 1
fi
dir=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    [[ -s $dir/display ]] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
display=$(tr -d '[:space:]' <"$dir/display")
if [[ -z $display ]]; then
    echo "run-under-xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
"$@"
