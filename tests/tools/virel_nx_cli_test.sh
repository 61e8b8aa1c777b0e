#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx against a virtual device on a private rig: files and texts there and back, failures and usage errors.
# usage: virel_nx_cli_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-cli.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs virel-nx with the test PIN on descriptor 3 and the given pass phrase on descriptor 4.
nx() {
  local phrase=$1
  shift
  "$nx" --pin-fd 3 --pass-phrase-fd 4 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"$phrase"
}

mkdir "$work/files"
head -c 300000 /dev/urandom >"$work/files/report.pdf"
: >"$work/files/report.pdf.vnx.taken"

nx "фраза" --mode ds --yes encrypt-file "$work/files/report.pdf" 2>"$work/log" || fail "encrypt-file: $(cat "$work/log")"
[ -f "$work/files/report.pdf.vnx" ] || fail "no report.pdf.vnx beside the input"
cmp -s <(head -c 12 "$work/files/report.pdf.vnx") <(printf '\x79\x16\x29\xfcVIREL_NX') || fail "no file magic"

mv "$work/files/report.pdf" "$work/files/original.pdf"
nx "фраза" --mode ds decrypt-file "$work/files/report.pdf.vnx" 2>"$work/log" || fail "decrypt-file: $(cat "$work/log")"
cmp "$work/files/original.pdf" "$work/files/report.pdf" || fail "decrypted file differs"

nx "" --mode tt --yes encrypt-file --fast "$work/files/original.pdf" "$work/files/fast.vnx" 2>/dev/null ||
  fail "fast encrypt-file with an empty pass phrase"
nx "" --mode tt decrypt-file "$work/files/fast.vnx" "$work/files/fast.out" 2>/dev/null || fail "fast decrypt-file"
cmp "$work/files/original.pdf" "$work/files/fast.out" || fail "fast round trip differs"

status=0
nx "wrong" --mode tt decrypt-file "$work/files/fast.vnx" "$work/files/wrong.out" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] || fail "a wrong pass phrase exits with $status"
grep -q "Невозможно расшифровать данные" "$work/log" || fail "no library message: $(cat "$work/log")"
[ ! -e "$work/files/wrong.out" ] || fail "a failed decryption left its output"
[ -z "$(find "$work/files" -name '.virel-nx-*')" ] || fail "a failed decryption left its working folder"

cipher=$(echo "Привет" | nx "p" --mode ds --yes encrypt-text 2>/dev/null)
[[ "$cipher" =~ ^[0-9A-F]+$ ]] || fail "encrypt-text gave '$cipher'"
plain=$(echo "$cipher" | nx "p" --mode ds decrypt-text 2>/dev/null)
[ "$plain" = "Привет" ] || fail "decrypt-text gave '$plain'"

# Secrets: the PIN changed and back, a refused change keeps the PIN, then a wipe with the erase password.
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"$VIREL_CARD_PIN" 4<<<"5678" 2>"$work/log" ||
  fail "change-pin: $(cat "$work/log")"
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"5678" 4<<<"$VIREL_CARD_PIN" 2>/dev/null ||
  fail "change-pin back"
status=0
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"$VIREL_CARD_PIN" 4<<<"12" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Минимальная длина пароля 4" "$work/log" || fail "a short new PIN: $status $(cat "$work/log")"
status=0
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"0000" 4<<<"5555" 2>"$work/log" || status=$?
[ "$status" -eq 4 ] && grep -q "Осталось попыток" "$work/log" || fail "a wrong PIN: $status $(cat "$work/log")"
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"$VIREL_CARD_PIN" 4<<<"$VIREL_CARD_PIN" 2>/dev/null ||
  fail "the PIN is still the one issued"

# What the device tells without a secret; a wrong PIN shows in the count, asking spends nothing.
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"0000" 4<<<"5555" 2>/dev/null || true
"$nx" device >"$work/device" 2>"$work/log" </dev/null || fail "device: $(cat "$work/log")"
"$nx" device >"$work/device-again" 2>/dev/null </dev/null || fail "device, asked again"
cmp -s "$work/device" "$work/device-again" || fail "asking the device changed it"
expected="serial: 56524C00000001
version: 18
chip: VX80NX64
notepad-size: 65280
notepad-policy: pin
pin-tries: 2
puk-tries: 5
erase-tries: 3
note-tries: 3"
[ "$(cat "$work/device")" = "$expected" ] || fail "device printed: $(cat "$work/device")"
"$nx" --current-fd 3 --new-fd 4 password change-pin 3<<<"$VIREL_CARD_PIN" 4<<<"$VIREL_CARD_PIN" 2>/dev/null ||
  fail "the count back to 3"

status=0
"$nx" --current-fd 3 device wipe 3<<<"$VIREL_CARD_ERASE_PASSWORD" </dev/null 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a wipe without --yes or a terminal exits with $status"
plain=$(echo "$cipher" | nx "p" --mode ds decrypt-text 2>/dev/null)
[ "$plain" = "Привет" ] || fail "the declined wipe changed the device"
"$nx" --yes --current-fd 3 device wipe 3<<<"$VIREL_CARD_ERASE_PASSWORD" 2>"$work/log" ||
  fail "device wipe: $(cat "$work/log")"
grep -q "Все данные с ВИРЕЛ удалены" "$work/log" || fail "no wipe message: $(cat "$work/log")"
status=0
echo "$cipher" | nx "p" --mode ds decrypt-text >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a text from before the wipe still decrypts"

status=0
"$nx" frobnicate 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown command exits with $status"
status=0
"$nx" --mode gr encrypt-text </dev/null 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "gr without a group exits with $status"
status=0
"$nx" password change-everything 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown password command exits with $status"
echo "virel-nx CLI test passed"
