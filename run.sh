#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds VIREL NX, installs it for this user (~/.local: the commands virel-nx-gui and virel-nx, the launcher and the .vnx
# file type, so a file manager or xdg-open opens .vnx files with it) and opens it.
#   ./run.sh [FILE.vnx]              on one virtual ВИРЕЛ device that keeps its state between runs
#   ./run.sh --hardware [FILE.vnx]   on the real readers of the system's PC/SC service (pcscd)
# While it runs, a .vnx opened from the desktop goes to its window.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
source tools/common.sh

hardware=0
if [ "${1:-}" = --hardware ]; then
  hardware=1
  shift
fi
case "$#:${1:-}" in
  0:) ;;
  1:-*) echo "usage: $0 [--hardware] [FILE.vnx]" >&2; exit 2 ;;
  1:*) ;;
  *) echo "usage: $0 [--hardware] [FILE.vnx]" >&2; exit 2 ;;
esac

virel_install_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Everything the installation installs, and the virtual device; not the tests.
cmake --build build -j "$(nproc)" --target keyapp virel-nx virel-sim man_pages completions
cmake --install build --prefix "$HOME/.local" >/dev/null

app="$HOME/.local/bin/virel-nx-gui"
if [ $hardware -eq 1 ]; then
  exec "$app" "$@"
fi

# The virtual device lives under the user's data folder, so it keeps its PIN, keys, groups and notepad.
data="${XDG_DATA_HOME:-$HOME/.local/share}/virel-nx/virtual-device"
mkdir -p "$data"
chmod 700 "$data"
# The device's administrative code is its own random value, kept beside its state.
if [ ! -s "$data/admin-code" ]; then
  (umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F >"$data/admin-code")
fi
VIREL_ADMIN_CODE=$(cat "$data/admin-code")
export VIREL_ADMIN_CODE

# An earlier ./run.sh still has VIREL NX open on this device: its window takes the file (or comes forward), and its
# device stays where it is.
alive() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }
if alive "$data/rig.pid" && alive "$data/watch"; then
  export PCSCLITE_CSOCK_NAME="$data/run/pcscd.comm"
  exec "$app" "$@"
fi

tools/pcsc-rig down --dir "$data" 2>/dev/null || true
first_run=0
[ -f "$data/device1.state" ] || first_run=1
eval "$(tools/pcsc-rig up --readers 2 --devices 1 --dir "$data" --sim "$root/build/devicesim/virel-sim" --watch $$)"
trap 'tools/pcsc-rig down --dir "$data"' EXIT

# The secrets the rig issued the device with, to tell the user.
source tools/virtual-card-secrets
echo
echo "Virtual ВИРЕЛ device in reader '${VIREL_RIG_READERS%%|*}' (state: $data/device1.state)."
if [ $first_run -eq 1 ]; then
  echo "It was issued just now with PIN $VIREL_CARD_PIN and PUK $VIREL_CARD_PUK."
else
  echo "It was issued with PIN $VIREL_CARD_PIN and PUK $VIREL_CARD_PUK; if you changed them since, use your own."
fi
echo
"$app" "$@"
