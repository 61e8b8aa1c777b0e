#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package built from this build: it holds what the installation installs, under /usr and nothing of the
# build or of the desktop's caches; its launcher runs /usr/bin/virel-nx-gui; launcher and store metadata are valid;
# Depends names the PC/SC service and the libraries the programs link.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(virel_nx VERSION \([0-9.]*\) .*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$work/out/virel-nx_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

# The same files as an installation into a fresh folder; a link's target is part of what it is.
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "install"
}
(cd "$work/installed" && find . -mindepth 1 -not -type d -printf '%p %l\n' | sort) >"$work/installed.list"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 " " ($7 == "->" ? $8 : "") }' | sort >"$work/package.list"
diff -u "$work/installed.list" "$work/package.list" || fail "the package differs from the installation"

expected=(
  "./usr/bin/virel-nx ../lib/virel-nx/virel-nx"
  "./usr/bin/virel-nx-gui ../lib/virel-nx/virel-nx-gui"
  "./usr/lib/virel-nx/plugins/libcardbridge.so "
  "./usr/lib/virel-nx/plugins/libclipbridge.so "
  "./usr/lib/virel-nx/doc/LICENSE "
  "./usr/lib/virel-nx/doc/COPYING "
  "./usr/share/applications/ru.virel.nx.desktop "
  "./usr/share/metainfo/ru.virel.nx.metainfo.xml "
  "./usr/share/mime/packages/virel-nx.xml "
  "./usr/share/icons/hicolor/scalable/apps/ru.virel.nx.svg "
  "./usr/share/man/man1/virel-nx.1 "
  "./usr/share/man/man1/virel-nx-gui.1 "
  "./usr/share/man/ru/man1/virel-nx.1 "
  "./usr/share/man/ru/man1/virel-nx-gui.1 "
  "./usr/share/bash-completion/completions/virel-nx "
  "./usr/share/zsh/vendor-completions/_virel-nx "
  "./usr/share/fish/vendor_completions.d/virel-nx.fish "
)
for entry in "${expected[@]}"; do
  grep -qxF "$entry" "$work/package.list" || fail "the package lacks ${entry% *}"
done
! grep -v '^\./usr/' "$work/package.list" || fail "the package holds files outside /usr (above)"
# Debian's triggers build the desktop's caches on the target system; a package holding them would replace the system's.
! grep -E '/(mime\.cache|globs2?|mimeinfo\.cache|icon-theme\.cache) ' "$work/package.list" ||
  fail "the package holds the desktop's caches (above)"

dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/ru.virel.nx.desktop
grep -qx 'Exec=/usr/bin/virel-nx-gui %f' "$desktop" || fail "the launcher runs $(grep ^Exec= "$desktop")"
desktop-file-validate "$desktop" || fail "the launcher is not valid"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/ru.virel.nx.metainfo.xml" || fail "the metainfo"
# The launcher and icon the metainfo names are in the package too.
appstreamcli validate-tree --no-net "$work/root" || fail "the package's files for the store"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/ru.virel.nx.metainfo.xml" ||
  fail "the metainfo does not name version $version"

depends=$(dpkg-deb -f "$deb" Depends)
for package in pcscd libpcsclite1 libqt5widgets5 libqt5svg5 libc6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
echo "ok"
