#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks what a packager and a user get: the program folder with the
# plug-in (mode 0755: the loader refuses plug-ins that group or others may write), the help files, the `vardamo`
# command, a desktop entry, icons and metainfo that the desktop's validators accept; then starts the installed program
# in its screenshot mode and checks that its window showed and that it loaded the installed plug-in. Last, cpack makes
# a Debian package of the version given: its dependencies name the Qt libraries, it recommends the office filters
# with their headless packages first, its programs are hardened (stack protector, fortified calls, full RELRO, PIE)
# and stripped, it has no maintainer scripts, its Installed-Size is what dpkg counts, and lintian finds no error or
# warning in it.
#   install-check.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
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
[ -f "$root/share/doc/vardamo/copyright" ] || fail "no copyright file"
gzip -t "$root/share/doc/vardamo/changelog.gz" || fail "no changelog"
zcat "$root/share/man/man1/vardamo.1.gz" | grep -q '^\.SH ENVIRONMENT' || fail "no manual page"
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
deb="$work/pkg/vardamo_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack made no package of version $version: $(ls "$work/pkg")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6multimedia6 libqt6svg6 libqt6network6; do
  case "$depends" in *"$lib"*) ;; *) fail "package does not depend on $lib: $depends" ;; esac
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for filter in writer calc impress draw; do
  case "$recommends" in *"libreoffice-$filter-nogui | libreoffice-$filter"*) ;;
    *) fail "package does not recommend the $filter filter, headless first: $recommends" ;; esac
done
case "$recommends" in *"libreoffice-core"*) fail "package recommends the office core itself: $recommends" ;; esac

tree="$work/tree"
dpkg-deb --raw-extract "$deb" "$tree"
[ -f "$tree/usr/lib/vardamo/Quillet.api" ] || fail "package lacks the plug-in"
[ -L "$tree/usr/bin/vardamo" ] || fail "package's command is not a link"
for script in preinst postinst prerm postrm; do
  [ ! -e "$tree/DEBIAN/$script" ] || fail "package has a $script script"
done
# dpkg's count: each file's KiB rounded up, one for each folder and link.
kib=$(cd "$tree" && find . -mindepth 1 -path ./DEBIAN -prune -o -printf '%y %s\n' |
  awk '$1 == "f" { n += int(($2 + 1023) / 1024); next } { n += 1 } END { print n }')
[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$kib" ] || fail "Installed-Size $(dpkg-deb -f "$deb" Installed-Size), $kib KiB installed"

# Hardened and stripped: full RELRO (GNU_RELRO and BIND_NOW), position-independent, the stack protector's and the
# fortified calls' checks, and neither symbol table nor debug information.
for binary in usr/lib/vardamo/vardamo usr/lib/vardamo/vardamo-symbolize usr/lib/vardamo/Quillet.api; do
  file="$tree/$binary"
  headers=$(readelf -W --file-header --program-headers --dynamic --sections "$file")
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$binary has no RELRO"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" || fail "$binary is not bound now (no full RELRO)"
  grep -Eq 'Type: +DYN' <<<"$headers" || fail "$binary is not position-independent"
  ! grep -Eq ' \.symtab | \.debug_' <<<"$headers" || fail "$binary is not stripped"
  symbols=$(readelf -W --dyn-syms "$file")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$binary has no stack protector"
done
symbols=$(readelf -W --dyn-syms "$tree/usr/lib/vardamo/vardamo" "$tree/usr/lib/vardamo/Quillet.api")
grep -Eq '__[a-z0-9_]+_chk\b' <<<"$symbols" || fail "no fortified calls"

lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds fault with the package"; }
echo "install-check: installed, started and packaged ($version)"
