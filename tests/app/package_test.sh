#!/usr/bin/env bash
# The Debian package: built with cpack from this build tree, its contents listed, and lintian run
# on it (no errors allowed): package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb=$(ls "$work"/*.deb)
echo "package: $(basename "$deb")"
fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/qvDAVivezev \
    ./usr/share/applications/CvDaVivezev.desktop \
    ./usr/share/mime/packages/CvDaVivezev.xml \
    ./usr/share/thumbnailers/qvDAVivezev.thumbnailer \
    ./usr/share/dbus-1/services/qvDAVivezev.DAVivezevApp.service \
    ./usr/share/icons/hicolor/scalable/apps/qvDAVivezev.svg \
    ./usr/share/man/man1/qvDAVivezev.1.gz \
    ./usr/share/doc/qvdavivezev/copyright \
    ./usr/share/doc/qvdavivezev/changelog.gz; do
    grep -qxF "$path" <<<"$contents" || { echo "FAILED: the package lacks $path"; fail=1; }
done
dpkg-deb -x "$deb" "$work/root"
grep -qx 'Exec=/usr/bin/qvDAVivezev -Embedding' \
    "$work/root/usr/share/dbus-1/services/qvDAVivezev.DAVivezevApp.service" ||
    { echo "FAILED: the service starts the installed program"; fail=1; }
grep -qx 'Exec=/usr/bin/qvDAVivezev --thumbnail %i %o %s' \
    "$work/root/usr/share/thumbnailers/qvDAVivezev.thumbnailer" ||
    { echo "FAILED: the thumbnailer runs the installed program"; fail=1; }
desktop-file-validate "$work/root/usr/share/applications/CvDaVivezev.desktop" ||
    { echo "FAILED: desktop-file-validate"; fail=1; }
grep -q '^Depends: .*libqt6dbus6' <(dpkg-deb -f "$deb") ||
    { echo "FAILED: the package depends on the libraries it links"; dpkg-deb -f "$deb"; fail=1; }
# lintian exits non-zero on errors; its report is shown either way.
if ! lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    echo "FAILED: lintian reports errors"
    fail=1
fi
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && { echo "FAILED: lintian errors"; fail=1; }
exit $fail
