#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a fresh prefix: the launcher is valid and names the installed command, both commands tell their
# version and virel-nx finds its plug-in, .vnx files are application/x-virel-nx and open with the launcher, and the
# installed program runs: a second start, also through xdg-open, hands its file to the first one and ends.
#   install_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"
build=$1
work=$(mktemp -d)
first=
cleanup() {
  if [ -n "$first" ]; then
    kill "$first" 2>/dev/null || true
    wait "$first" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
desktop=$prefix/share/applications/ru.virel.nx.desktop
desktop-file-validate "$desktop" || fail "the launcher is not valid"
grep -qx "Exec=$prefix/bin/virel-nx-gui %f" "$desktop" ||
  fail "the launcher does not run $prefix/bin/virel-nx-gui: $(grep ^Exec "$desktop")"
[ -x "$prefix/bin/virel-nx-gui" ] || fail "no command $prefix/bin/virel-nx-gui"
# Both commands tell the project's one version, without a display; virel-nx finds its installed plug-in (no PC/SC
# service here: exit code 3, which the plug-in's absence would not give).
version=$(sed -n 's/^project(virel_nx VERSION \([0-9.]*\) .*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/virel-nx-gui" --version)" = "virel-nx-gui $version" ] ||
  fail "virel-nx-gui --version"
[ "$("$prefix/bin/virel-nx" --version)" = "virel-nx $version" ] || fail "virel-nx --version"
status=0
PCSCLITE_CSOCK_NAME=$work/no-service "$prefix/bin/virel-nx" list 2>"$work/list.log" || status=$?
[ "$status" -eq 3 ] || fail "the installed virel-nx: exit $status: $(cat "$work/list.log")"
for file in lib/virel-nx/plugins/libcardbridge.so lib/virel-nx/plugins/libclipbridge.so \
  lib/virel-nx/doc/description.html lib/virel-nx/doc/LICENSE share/icons/hicolor/scalable/apps/ru.virel.nx.svg \
  share/icons/hicolor/scalable/mimetypes/application-x-virel-nx.svg; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
# The caches the desktop reads were refreshed by the installation.
grep -q 'application/x-virel-nx:\*\.vnx' "$prefix/share/mime/globs2" || fail "the MIME database has no *.vnx"
grep -qx 'application/x-virel-nx=ru.virel.nx.desktop;' "$prefix/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not open application/x-virel-nx with the launcher"

# The desktop as a user of this prefix sees it: nothing of the real user's or the system's own choices.
export XDG_DATA_DIRS=$prefix/share:/usr/share XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
vnx=$work/home/отчёт.pdf.vnx
head -c 100 /dev/urandom >"$vnx"
[ "$(xdg-mime query filetype "$vnx")" = application/x-virel-nx ] || fail "a .vnx is $(xdg-mime query filetype "$vnx")"
[ "$(xdg-mime query default application/x-virel-nx)" = ru.virel.nx.desktop ] || fail "no default application"

# Each step waits for its outcome, however long a busy machine takes; the deadline only stops a broken run.
patience=100
socket=$XDG_RUNTIME_DIR/virel-nx-keyapp
"$prefix/bin/virel-nx-gui" >"$work/first.log" 2>&1 &
first=$!
listening_or_ended() { [ -S "$socket" ] || ! kill -0 "$first" 2>/dev/null; }
wait_until "$patience" listening_or_ended || fail "the running program has no socket: $(cat "$work/first.log")"
[ -S "$socket" ] || { cat "$work/first.log"; fail "the installed program did not start"; }
# A later start ends with success only once the running program has answered that it took the file.
timeout "$patience" "$prefix/bin/virel-nx-gui" "$vnx" 2>"$work/second.log" ||
  fail "virel-nx-gui FILE did not hand its file over (exit $?): $(cat "$work/second.log")"
# xdg-open looks for the file type's application only in a graphical session; the program itself draws offscreen.
DISPLAY=${DISPLAY:-:0} timeout "$patience" xdg-open "$vnx" 2>"$work/xdg-open.log" ||
  fail "xdg-open did not hand the file over (exit $?): $(cat "$work/xdg-open.log")"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
[ "$(pgrep -c -f "^$prefix/" || true)" -le 1 ] || fail "a second program stayed"
echo "ok"
