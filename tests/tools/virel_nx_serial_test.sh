#!/usr/bin/env bash
# virel-nx list on a private rig with none, one, two and three tokens attached.
# usage: virel_nx_serial_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-serial.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 3 --devices 3 --dir "$work/rig" --sim "$sim" --watch $$)"
export TMPDIR=$work
IFS='|' read -r -a readers <<<"$VIREL_RIG_READERS"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Leaves exactly the given devices (1 A, 2 B, 3 C) in their readers.
attach() {
  local k
  for k in 1 2 3; do
    if [[ " $* " == *" $k "* ]]; then "$rig" insert "$k" --dir "$work/rig"; else "$rig" remove "$k" --dir "$work/rig"; fi
  done
}

# --- list: none, one, two and three tokens, as text and as JSON ---------------------------------------------------
line() { printf '%s\t18\t%s' "$1" "${readers[$2]}"; }
json() { printf '{"reader":"%s","serial":"%s","version":18}' "${readers[$2]}" "$1"; }
for attached in "" "1" "1 2" "1 2 3"; do
  attach $attached
  expected_text="" expected_json=""
  for k in $attached; do
    serial=56524C0000000$k
    expected_text+="${expected_text:+$'\n'}$(line "$serial" $((k - 1)))"
    expected_json+="${expected_json:+,}$(json "$serial" $((k - 1)))"
  done
  text=$("$nx" list 2>"$work/log" </dev/null) || fail "list with '$attached': $(cat "$work/log")"
  [ "$text" = "$expected_text" ] || fail "list with devices '$attached' printed: $text"
  text=$("$nx" list --json 2>"$work/log" </dev/null) || fail "list --json with '$attached': $(cat "$work/log")"
  [ "$text" = "[$expected_json]" ] || fail "list --json with devices '$attached' printed: $text"
done
status=0
PCSCLITE_CSOCK_NAME=$work/no-service "$nx" list >"$work/out" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Не удалось опросить считыватели: ошибка PC/SC 0x8010001D" "$work/log" ||
  fail "list without the PC/SC service: $status $(cat "$work/log")"

echo "virel-nx serial test passed"
