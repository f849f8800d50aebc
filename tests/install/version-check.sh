#!/usr/bin/env bash
# One version and one licence everywhere: the version CMake gives (the package's) is the one of the metainfo's
# newest release, the about panel, the changelog's newest entry and the manual page; the licence file is the GNU GPL
# version 3, which the metainfo and the package's copyright name as GPL-3.0-or-later.
#   version-check.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1
version=$2
fail() { echo "version-check: $*" >&2; exit 1; }

metainfo="$src/resources/desktop/invalid.vardamo.Vardamo.metainfo.xml"
found=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$found" = "$version" ] || fail "metainfo's newest release is '$found', not $version"
found=$(grep -o 'Vardamo (version: [^)]*)' "$src/resources/dialog/134.ui" | sed 's/.*: //; s/)//')
[ "$found" = "$version" ] || fail "about panel says '$found', not $version"
found=$(head -n 1 "$src/packaging/changelog" | sed -n 's/^vardamo (\([^)]*\)).*/\1/p')
[ "$found" = "$version" ] || fail "changelog's newest entry is '$found', not $version"
grep -q "^\.TH VARDAMO 1 \"[0-9-]*\" \"Vardamo $version\"" "$src/packaging/vardamo.1" || fail "manual page is not of $version"

head -n 2 "$src/COPYING" | grep -q "GNU GENERAL PUBLIC LICENSE" && grep -q "Version 3, 29 June 2007" "$src/COPYING" ||
  fail "COPYING is not the GNU GPL version 3"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metainfo's licence is not GPL-3.0-or-later"
awk '/^Files: \*$/ {f = 1; next} f && /^License:/ {print $2; exit}' "$src/packaging/copyright" | grep -qx 'GPL-3.0+' ||
  fail "the copyright file does not license the project under GPL-3.0+"
echo "version-check: $version everywhere, GPL-3.0-or-later"
