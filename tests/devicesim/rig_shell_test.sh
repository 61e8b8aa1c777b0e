#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PC/SC peer that is not ours lists the rig's two cards, selects the application and reads a serial;
# layouts the rig cannot serve are refused up front.
set -euo pipefail
rig=$1
sim=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/virel-rig-shell.XXXXXX")
cleanup() {
  "$rig" down --dir "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT

for layout in "--readers 9" "--readers 0" "--readers 2 --devices 3"; do
  # shellcheck disable=SC2086 # the layout is a list of options
  if refusal=$("$rig" up $layout --dir "$dir" --sim "$sim" 2>&1); then echo "up $layout was accepted"; exit 1; fi
  grep -q '^pcsc-rig: --' <<<"$refusal" || { echo "up $layout: unclear refusal: $refusal"; exit 1; }
  [ ! -e "$dir/rig.pid" ] || { echo "up $layout started a rig"; exit 1; }
done

eval "$("$rig" up --devices 2 --dir "$dir" --sim "$sim" --watch $$)"

listing=$(opensc-tool -l)
echo "$listing"
[ "$(grep -c ' Yes ' <<<"$listing")" -eq 2 ] || { echo "expected two cards"; exit 1; }

reader=${VIREL_RIG_READERS%%|*}
exchange=$(printf '00 A4 04 0C 0A 56 49 52 45 4C 5F 50 53 43 48\n80 FE 06 00 07\n' | scriptor -r "$reader" 2>&1)
echo "$exchange"
grep -q '< 90 00' <<<"$exchange" || { echo "SELECT failed"; exit 1; }
grep -q '< 56 52 4C 00 00 00 01 90 00' <<<"$exchange" || { echo "serial number not read"; exit 1; }

pids=$(cat "$dir"/*.pid)
"$rig" down --dir "$dir"
# A zombie has ended; only init has yet to collect it.
for pid in $pids; do
  state=$(ps -o stat= -p "$pid" || true)
  if [ -n "$state" ] && [[ $state != Z* ]]; then echo "process $pid left behind ($state)"; exit 1; fi
done
echo "rig left nothing behind"
