#!/bin/sh
# Fails, showing them, when the sanitizers left reports in the folder given: a program a test
# started may have died of one while the test took its exit status for the failure it expected.
dir=$1
found=0
for report in "$dir"/*; do
    [ -f "$report" ] || continue
    found=1
    echo "== $report"
    head -n 60 "$report"
done
if [ "$found" = 1 ]; then
    echo "sanitizer reports were written during the tests (above)" >&2
    exit 1
fi
echo "no sanitizer reports in $dir"
