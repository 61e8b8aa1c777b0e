#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx groups between two virtual devices on a private rig: a group made on A, joined by B through a request and
# an invitation, texts of the group read on both, then rename, change of pass phrase, delete, refusals and usage.
# usage: virel_nx_groups_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-groups.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 2 --devices 2 --dir "$work/rig" --sim "$sim" --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
# Leaves device 1 (A) or 2 (B) alone in its reader: the application works with one device at a time.
use() {
  "$rig" remove $((3 - $1)) --dir "$work/rig" >/dev/null
  "$rig" insert "$1" --dir "$work/rig" >/dev/null
}
# Runs virel-nx with the test PIN on descriptor 3 and the given pass phrase on descriptor 4.
nx() {
  local phrase=$1
  shift
  "$nx" --pin-fd 3 --pass-phrase-fd 4 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"$phrase"
}

use 1
nx "фраза команды" groups create team 2>"$work/log" || fail "create: $(cat "$work/log")"
[ "$(nx "" groups 2>/dev/null)" = $'admin\tteam' ] || fail "A lists: $(nx "" groups 2>&1)"

# Names that a list line cannot show, and data of the wrong length, are refused as usage errors before anything is
# written; the refusal itself prints nothing raw.
refused() {
  local text=$1 status=0
  shift
  nx "фраза" groups "$@" >/dev/null 2>"$work/log" || status=$?
  [ "$status" -eq 2 ] && grep -qF "$text" "$work/log" || fail "groups $*: exit $status, $(cat "$work/log")"
  ! grep -q $'\e' "$work/log" || fail "groups $* printed a raw ESC"
}
control="управляющий или невидимый символ"
for name in $'bad\e[2Jname' $'two\nlines' $'tab\there' $'rtl\u202eevil'; do
  refused "$control" create "$name"
  refused "$control" rename team "$name"
  refused "$control" accept "$name" "$(printf 'AB%.0s' {1..36})"
done
refused "только из пробелов" create " "
refused "Не более 255 символов" accept joined "$(printf 'A%.0s' {1..10000})"
refused "Приглашение состоит из 72 шестнадцатеричных цифр" accept joined "$(printf 'AB%.0s' {1..35})"
[ "$(nx "" groups 2>/dev/null)" = $'admin\tteam' ] || fail "a refused name changed the groups"

use 2
request=$(nx "фраза команды" groups request 2>"$work/log") || fail "request: $(cat "$work/log")"
[[ $request =~ ^[0-9A-F]+$ ]] || fail "request printed '$request'"
grep -q "необходимо отправить Администратору группы" "$work/log" || fail "no request note: $(cat "$work/log")"

use 1
invitation=$(nx "" groups invite team "$request" 2>"$work/log") || fail "invite: $(cat "$work/log")"
[[ $invitation =~ ^[0-9A-F]+$ ]] || fail "invitation printed '$invitation'"

use 2
status=0
nx "чужая фраза" groups accept команда "$invitation" >/dev/null 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Невозможно расшифровать данные" "$work/log" ||
  fail "a wrong pass phrase: $status $(cat "$work/log")"
[ -z "$(nx "" groups list 2>/dev/null)" ] || fail "a refused invitation left a group on B"
nx "фраза команды" groups accept команда "$invitation" 2>"$work/log" || fail "accept: $(cat "$work/log")"
[ "$(nx "" groups list 2>/dev/null)" = $'member\tкоманда' ] || fail "B lists: $(nx "" groups list 2>&1)"

cipher=$(echo "Всем участникам" | nx "" --mode gr --group команда encrypt-text 2>/dev/null) || fail "encrypt on B"
use 1
plain=$(echo "$cipher" | nx "" --mode gr --group team decrypt-text 2>/dev/null) || fail "decrypt on A"
[ "$plain" = "Всем участникам" ] || fail "A read '$plain'"
cipher=$(echo "Ответ" | nx "" --mode gr --group team encrypt-text 2>/dev/null) || fail "encrypt on A"
use 2
plain=$(echo "$cipher" | nx "" --mode gr --group команда decrypt-text 2>/dev/null) || fail "decrypt on B"
[ "$plain" = "Ответ" ] || fail "B read '$plain'"

use 1
nx "" groups rename team отдел 2>"$work/log" || fail "rename: $(cat "$work/log")"
nx "новая фраза" groups pass-phrase отдел 2>"$work/log" || fail "pass-phrase: $(cat "$work/log")"
[ "$(nx "" groups 2>/dev/null)" = $'admin\tотдел' ] || fail "after rename: $(nx "" groups 2>&1)"
status=0
nx "" groups pass-phrase нет-такой 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "нет группы нет-такой" "$work/log" || fail "an unknown group: $status $(cat "$work/log")"
status=0
nx "" groups invite отдел "XYZ" >/dev/null 2>"$work/log" || status=$?
[ "$status" -eq 2 ] && grep -q "Допустимы только шестнадцатеричные цифры" "$work/log" ||
  fail "a request that is not hexadecimal: $status $(cat "$work/log")"
status=0
nx "" groups delete отдел </dev/null 2>/dev/null || status=$?
[ "$status" -eq 1 ] && [ "$(nx "" groups 2>/dev/null)" = $'admin\tотдел' ] || fail "an unconfirmed delete: $status"
nx "" --yes groups delete отдел 2>"$work/log" || fail "delete: $(cat "$work/log")"
[ -z "$(nx "" groups 2>/dev/null)" ] || fail "the deleted group is still listed"

for arguments in "groups frobnicate" "groups create" "groups invite team" "groups list extra"; do
  status=0
  # shellcheck disable=SC2086
  "$nx" $arguments </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "'$arguments' exits with $status"
done
grep -q "groups accept NAME INVITATION" <<<"$("$nx" --help)" || fail "--help does not tell the group commands"
echo "virel-nx groups test passed"
