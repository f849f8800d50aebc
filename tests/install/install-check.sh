#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks what a packager and a user get: the program folder with the
# plug-in (mode 0755: the loader refuses plug-ins that group or others may write), the help files, the `vardamo`
# command, a desktop entry, icons and metainfo that the desktop's validators accept; then starts the installed program
# in its screenshot mode and checks that its window showed and that it loaded the installed plug-in. Last, cpack makes
# a Debian package whose dependencies name the Qt libraries.
#   install-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

DESTDIR="$work/dest" cmake --install "$build" --prefix /usr/local >"$work/install.log"
root="$work/dest/usr/local"
app_id=invalid.vardamo.Vardamo

[ -x "$root/lib/vardamo/vardamo" ] || fail "no program in lib/vardamo"
[ -f "$root/lib/vardamo/Quillet.api" ] || fail "no plug-in in lib/vardamo"
[ "$(stat -c %a "$root/lib/vardamo/Quillet.api")" = 755 ] || fail "plug-in mode $(stat -c %a "$root/lib/vardamo/Quillet.api")"
[ -f "$root/lib/vardamo/QuickHelp.RTF" ] || fail "no QuickHelp.RTF"
[ -f "$root/lib/vardamo/help/English/index.html" ] || fail "no English help"
[ -L "$root/bin/vardamo" ] || fail "no vardamo command"
[ "$(readlink -f "$root/bin/vardamo")" = "$(readlink -f "$root/lib/vardamo/vardamo")" ] || fail "the command leads elsewhere"
[ -f "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 16 32 48 128 256; do
  [ -f "$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "no ${size}px icon"
done
desktop-file-validate "$root/share/applications/$app_id.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "metainfo refused"; }

# The installed program, started through its command, shows its window and loads the plug-in beside it. No disks,
# and update servers that refuse at once.
shot="$work/window.png"
env VARDAMO_DEBUG=1 VARDAMO_SCREENSHOT="$shot" VARDAMO_DISKS= QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" \
  VARDAMO_UPDATE_SERVER=http://127.0.0.1:9 VARDAMO_UPDATE_FALLBACK=http://127.0.0.1:9 \
  timeout 120 "$root/bin/vardamo" >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "the program failed"; }
[ -s "$shot" ] || { cat "$work/run.log" >&2; fail "no screenshot"; }
grep -q "Plug-in $root/lib/vardamo/Quillet.api: 53 file types" "$work/run.log" ||
  { cat "$work/run.log" >&2; fail "the installed plug-in was not loaded"; }

# The Debian package.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/pkg/vardamo_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no package"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6multimedia6 libqt6svg6 libqt6network6; do
  case "$depends" in *"$lib"*) ;; *) fail "package does not depend on $lib: $depends" ;; esac
done
contents=$(dpkg-deb -c "$deb")
case "$contents" in *" ./usr/lib/vardamo/Quillet.api"*) ;; *) fail "package lacks the plug-in" ;; esac
echo "install-check: installed, started and packaged"
