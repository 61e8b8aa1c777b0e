#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx with several tokens attached on a private rig: list, every command refused without --serial before it
# touches a token, --serial keeping each command to its token (also when the tokens are swapped meanwhile), duplicate
# and backup steps taking named tokens among others, and one connect for `device`.
# usage: virel_nx_serial_test.sh VIREL_NX PCSC_RIG VIREL_SIM WORKBOOK
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"

# WORKBOOK: one that imports, since `notepad import` refuses a file that is none before it looks for a token.
readonly nx=$1 rig=$2 sim=$3 workbook=$4
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-serial.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 3 --devices 3 --dir "$work/rig" --sim "$sim" --watch $$)"
# The card plug-in's log on standard error: the connects are counted there.
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work VIREL_LOG_STDERR=1
readonly A=56524C00000001 B=56524C00000002 C=56524C00000003
IFS='|' read -r -a readers <<<"$VIREL_RIG_READERS"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Leaves exactly the given devices (1 A, 2 B, 3 C) in their readers.
attach() {
  local k
  for k in 1 2 3; do
    if [[ " $* " == *" $k "* ]]; then "$rig" insert "$k" --dir "$work/rig"; else "$rig" remove "$k" --dir "$work/rig"; fi
  done
}
# virel-nx with every secret a command may ask for on a descriptor of its own: the PIN on 3, the pass phrase on 4,
# the erase password as the current secret on 5 and a new secret on 6.
nx() {
  "$nx" --mode ds --pin-fd 3 --pass-phrase-fd 4 --current-fd 5 --new-fd 6 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"фраза" \
    5<<<"$VIREL_CARD_ERASE_PASSWORD" 6<<<"87654321"
}
# What a command could change on a token: its tries counters and its groups.
state() { nx --serial "$1" device 2>/dev/null | grep tries && nx --serial "$1" groups list 2>/dev/null; }
connects() { grep -o "Connect end" "$1" | wc -l; }
# Connects that took a token; a refused one (several attached, the named one missing) takes none.
tokens_taken() { grep -c "Connect end: 0$" "$1" || true; }
# What the command told the user, without the plug-in's log.
said() { grep -v " virel\.cardbridge: " "$1" || true; }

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
[ "$status" -eq 3 ] && grep -q "Служба PC/SC (pcscd) не запущена" "$work/log" ||
  fail "list without the PC/SC service: $status $(cat "$work/log")"

# --- several tokens and no --serial: every command refuses before it touches one ----------------------------------
for serial in $A $B $C; do
  nx --serial "$serial" groups create team 2>"$work/log" || fail "create team on $serial: $(cat "$work/log")"
done
head -c 5000 /dev/urandom >"$work/plain"
nx --serial $A --yes encrypt-file "$work/plain" "$work/plain.vnx" 2>"$work/log" || fail "encrypt-file --serial A: $(cat "$work/log")"
commands=(
  "encrypt-text" "decrypt-text" "encrypt-file $work/plain $work/out.vnx" "decrypt-file $work/plain.vnx $work/out.plain"
  "device" "device wipe" "device new-ds-key" "password change-erase"
  "groups list" "groups create other" "groups rename team renamed" "groups delete team" "groups pass-phrase team"
  "groups request" "groups invite team 00" "groups accept joined 00"
  "notepad show" "notepad clear" "notepad export $work/export.xlsx" "notepad import $workbook"
)
before=$(for serial in $A $B $C; do state "$serial"; done)
for attached in "1 2" "1 2 3"; do
  attach $attached
  serials=$A
  for k in ${attached#1}; do serials+=", 56524C0000000$k"; done
  for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    status=0
    nx --yes "${words[@]}" >"$work/out" 2>"$work/log" <<<"Привет" || status=$?
    [ "$status" -eq 2 ] || fail "$command with devices $attached exited with $status: $(cat "$work/log")"
    [ "$(said "$work/log")" = "Подключено несколько устройств ВИРЕЛ: $serials. Укажите нужное: --serial НОМЕР" ] ||
      fail "$command with devices $attached said: $(cat "$work/log")"
    [ "$(tokens_taken "$work/log")" -eq 0 ] || fail "$command with devices $attached took a token: $(cat "$work/log")"
    [ ! -s "$work/out" ] || fail "$command with devices $attached printed: $(cat "$work/out")"
  done
  attach 1 2 3
  [ "$(for serial in $A $B $C; do state "$serial"; done)" = "$before" ] ||
    fail "a refused command changed a token's tries or groups"
done
[ ! -e "$work/out.vnx" ] && [ ! -e "$work/out.plain" ] && [ ! -e "$work/export.xlsx" ] ||
  fail "a refused command wrote its output"

# --- --serial: each command acts on its token only ---------------------------------------------------------------
nx --serial $B groups create only-b >/dev/null 2>"$work/log" || fail "create on B: $(cat "$work/log")"
grep -qx "Устройство ВИРЕЛ $B: команда изменяет его данные" "$work/log" || fail "create did not name B: $(cat "$work/log")"
[ "$(nx --serial $B groups list 2>/dev/null)" = $'admin\tteam\nadmin\tonly-b' ] || fail "B's groups"
for serial in $A $C; do
  [ "$(nx --serial "$serial" groups list 2>/dev/null)" = $'admin\tteam' ] || fail "creating on B changed $serial"
done
cipher=$(echo "Привет" | nx --serial $A encrypt-text 2>/dev/null) || fail "encrypt-text --serial A"
nx --serial "${B,,}" --yes device wipe 2>"$work/log" || fail "device wipe --serial B: $(cat "$work/log")"
grep -qx "Устройство ВИРЕЛ $B: команда изменяет его данные" "$work/log" || fail "the wipe did not name B: $(cat "$work/log")"
[ -z "$(nx --serial $B groups list 2>/dev/null)" ] || fail "the wipe left B's groups"
[ "$(nx --serial $A groups list 2>/dev/null)" = $'admin\tteam' ] || fail "wiping B changed A's groups"
[ "$(echo "$cipher" | nx --serial $A decrypt-text 2>/dev/null)" = "Привет" ] || fail "wiping B changed A's keys"
status=0
echo "$cipher" | nx --serial $C decrypt-text >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "C decrypted A's text: the tokens do not tell their keys apart"

# --- one connect for `device`, the token named or alone ----------------------------------------------------------
"$nx" --serial $C device >"$work/out" 2>"$work/log" </dev/null || fail "device --serial C: $(cat "$work/log")"
grep -qx "serial: $C" "$work/out" || fail "device --serial C showed: $(cat "$work/out")"
[ "$(connects "$work/log")" -eq 1 ] || fail "device --serial C connected $(connects "$work/log") times"
attach 2
"$nx" device >"$work/out" 2>"$work/log" </dev/null || fail "device with B alone: $(cat "$work/log")"
grep -qx "serial: $B" "$work/out" && [ "$(connects "$work/log")" -eq 1 ] ||
  fail "device with B alone: $(connects "$work/log") connects, $(cat "$work/out")"

# --- a serial not attached, or no serial at all ----------------------------------------------------------------
attach 1 3
expect_refusal() { # status text command...
  local want=$1 text=$2 status=0
  shift 2
  "$@" >/dev/null 2>"$work/log" </dev/null || status=$?
  [ "$status" -eq "$want" ] || fail "$* exited with $status, not $want: $(cat "$work/log")"
  grep -qF -- "$text" "$work/log" || fail "$* did not say '$text': $(cat "$work/log")"
  [ "$(tokens_taken "$work/log")" -eq 0 ] || fail "$* connected to a token: $(cat "$work/log")"
}
expect_refusal 3 "Устройство ВИРЕЛ с серийным номером $B не подключено. Подключены: $A, $C" "$nx" --serial $B device
expect_refusal 3 "Устройство ВИРЕЛ с серийным номером $B не подключено" "$nx" --serial $B duplicate
for serial in 56524C0000000 56524C000000011 56524C0000000G; do
  expect_refusal 2 "серийный номер из 14 шестнадцатеричных цифр" "$nx" --serial $serial device
done
expect_refusal 2 "копия не может сниматься на то же устройство" "$nx" --serial $A --target-serial $A duplicate
expect_refusal 2 "параметр --target-serial не относится к команде device" "$nx" --target-serial $A device
expect_refusal 2 "параметр --serial не относится к команде list" "$nx" --serial $A list

# --- the token swapped while a command waits for its pass phrase: nothing lands on the other one ------------------
attach 1
mkfifo "$work/phrase"
"$nx" --pin-fd 3 --pass-phrase-fd 4 groups create moved 3<<<"$VIREL_CARD_PIN" 4<"$work/phrase" 2>"$work/swap.log" &
swapped=$!
exec 7>"$work/phrase"
# Blocked in read(4, buffer, 1): connected to A, it takes the pass phrase a byte at a time.
reading_pass_phrase() {
  local call
  read -r call <"/proc/$swapped/syscall" 2>/dev/null && [[ $call =~ ^[0-9]+\ 0x4\ 0x[0-9a-f]+\ 0x1\  ]]
}
wait_until 60 reading_pass_phrase || fail "the command never waited for its pass phrase: $(cat "$work/swap.log")"
attach 2
echo "фраза" >&7
exec 7>&-
status=0
wait "$swapped" || status=$?
[ "$status" -eq 1 ] && grep -q "серийный номер $A" "$work/swap.log" ||
  fail "a swapped token: exit $status: $(cat "$work/swap.log")"
[ -z "$(nx --serial $B groups list 2>/dev/null)" ] || fail "the group meant for A landed on B"

# --- duplicate and backup: named tokens are taken among others, without waiting ----------------------------------
"$rig" reset --dir "$work/rig"
nx --serial $A groups create team 2>/dev/null || fail "create team on the new A"
cipher=$(echo "Резерв" | nx --serial $A encrypt-text 2>/dev/null) || fail "encrypt-text on the new A"
step() {
  "$nx" --puk-fd 3 --pin-fd 4 --pass-phrase-fd 5 --target-puk-fd 6 --target-pin-fd 7 "$@" 3<<<"$VIREL_CARD_PUK" \
    4<<<"$VIREL_CARD_PIN" 5<<<"резерв" 6<<<"$VIREL_CARD_PUK" 7<<<"$VIREL_CARD_PIN" 2>"$work/log" </dev/null ||
    fail "$*: $(cat "$work/log")"
  ! grep -q "Подключите" "$work/log" || fail "$* waited for its device: $(cat "$work/log")"
}
named() { grep -qx "Устройство ВИРЕЛ $1: $2" "$work/log" || fail "no '$1: $2' in: $(cat "$work/log")"; }
request=$(step --serial $C backup request)
named $C "на нём создаётся запрос на резервирование"
step --serial $A backup save "$request" "$work/saved.backup"
named $A "основное, с него снимается копия"
step --serial $C backup restore "$work/saved.backup"
named $C "его данные удаляются, в него записывается копия"
step --serial $A --target-serial $B duplicate
named $A "основное, с него снимается копия"
named $B "его данные удаляются, в него записывается копия"
for serial in $B $C; do
  [ "$(echo "$cipher" | nx --serial "$serial" decrypt-text 2>/dev/null)" = "Резерв" ] ||
    fail "$serial does not decrypt what A encrypted"
  [ "$(nx --serial "$serial" groups list 2>/dev/null)" = $'admin\tteam' ] || fail "$serial's groups"
done
echo "virel-nx serial test passed"
