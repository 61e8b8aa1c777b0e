#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx as a table over its commands: each one's help, usage errors, and the exit code, standard output and
# standard error of the happy path and of each kind of failure (no token, no PC/SC service, a secret refused or
# blocked), against a virtual device on a private rig.
# usage: virel_nx_commands_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-commands.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work HOME=$work
unset VIREL_LOG_STDERR
readonly serial=56524C00000001

fail() { echo "FAIL: $*" >&2; exit 1; }
# run STATUS STDOUT-PATTERN STDERR-TEXT COMMAND...: the exit status must be STATUS, standard output must match the
# extended regular expression (empty: be empty), standard error must hold the text (empty: be empty) and never a
# line of the plug-in's log, a bar's carriage return or a dialog's wording (the clipboard, restarting).
run() {
  local want=$1 out=$2 err=$3 status=0
  shift 3
  "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq "$want" ] || fail "$* exited with $status, not $want: $(cat "$work/err")"
  if [ -z "$out" ]; then
    [ ! -s "$work/out" ] || fail "$* printed: $(cat "$work/out")"
  else
    grep -qE -- "$out" "$work/out" || fail "$* printed, not /$out/: $(cat "$work/out")"
  fi
  if [ -z "$err" ]; then
    [ ! -s "$work/err" ] || fail "$* said: $(cat "$work/err")"
  else
    grep -qF -- "$err" "$work/err" || fail "$* did not say '$err': $(cat "$work/err")"
  fi
  ! grep -qE "virel\.cardbridge|Connect end" "$work/err" || fail "$* let the plug-in's log through: $(cat "$work/err")"
  ! grep -q $'\r' "$work/err" || fail "$* drew a bar into a file"
  ! grep -qE "Ошибка: Ошибка:|буфер обмена|перезапустить" "$work/err" || fail "$* told a dialog's text: $(cat "$work/err")"
}

# --- help: the overview lists every command, and each command has its own ------------------------------------------
run 0 "^Использование: virel-nx \[параметры\] КОМАНДА" "" "$nx" --help
grep -q "^  130  прервано" "$work/out" || fail "--help has no exit code table"
mapfile -t commands < <(sed -n '/^Команды/,/^Общие параметры/p' "$work/out" | grep -oE '^  [a-z-]+( [a-z-]+)?')
[ "${#commands[@]}" -ge 30 ] || fail "--help lists ${#commands[@]} commands"
for command in "${commands[@]}"; do
  read -r -a words <<<"$command"
  run 0 "^Использование: virel-nx ${words[*]}" "" "$nx" "${words[@]}" --help
  cp "$work/out" "$work/help"
  run 0 "^Использование: virel-nx ${words[*]}" "" "$nx" help "${words[@]}"
  cmp -s "$work/help" "$work/out" || fail "help ${words[*]} differs from ${words[*]} --help"
  [ "$(wc -l <"$work/out")" -lt 25 ] || fail "${words[*]} --help is the whole help"
done
run 0 "^virel-nx [0-9]+\.[0-9]+\.[0-9]+$" "" "$nx" --version

# --- usage errors: one line and the way to the command's help, exit code 2, before any token is touched ------------
echo "taken" >"$work/taken"
echo "input" >"$work/input"
usage_errors=(
  "нет команды frob|virel-nx --help|frob"
  "нет команды groups frob|virel-nx groups --help|groups frob"
  "нет команды device frob|virel-nx device --help|device frob"
  "не указана команда password|virel-nx password --help|password"
  "encrypt-file: не хватает аргументов: INPUT [OUTPUT]|virel-nx encrypt-file --help|encrypt-file"
  "encrypt-file: лишний аргумент c|virel-nx encrypt-file --help|encrypt-file a b c"
  "groups list: лишний аргумент extra|virel-nx groups list --help|groups list extra"
  "неизвестный параметр --frob|virel-nx --help|--frob list"
  "параметру --pin-fd нужно значение N|virel-nx --help|list --pin-fd"
  "параметр --json указан дважды|virel-nx --help|list --json --json"
  "параметр --fast не относится к команде decrypt-file|virel-nx decrypt-file --help|decrypt-file --fast a"
  "параметр --reveal не относится к команде device|virel-nx device --help|--reveal device"
  "--pin-fd: номер дескриптора|virel-nx groups list --help|--pin-fd x groups list"
  "у каждого секрета свой дескриптор|virel-nx encrypt-text --help|--pin-fd 3 --pass-phrase-fd 3 encrypt-text"
  "--mode: ds, tt или gr|virel-nx encrypt-text --help|--mode xx encrypt-text"
  "для режима gr нужна группа|virel-nx encrypt-text --help|--mode gr encrypt-text"
  "нет файла $work/none|virel-nx encrypt-file --help|encrypt-file $work/none"
  "нет файла $work/none|virel-nx notepad import --help|notepad import $work/none"
  "нет файла $work/none|virel-nx backup restore --help|backup restore $work/none"
  "файл $work/taken уже есть (--force заменяет его)|virel-nx decrypt-file --help|decrypt-file $work/input $work/taken"
  "файл $work/taken уже есть (--force заменяет его)|virel-nx notepad export --help|notepad export $work/taken"
  "файл $work/taken уже есть (--force заменяет его)|virel-nx backup save --help|backup save 00 $work/taken"
)
for case in "${usage_errors[@]}"; do
  IFS='|' read -r problem help arguments <<<"$case"
  read -r -a words <<<"$arguments"
  run 2 "" "virel-nx: $problem" "$nx" "${words[@]}"
  [ "$(sed -n 2p "$work/err")" = "Подробнее: $help" ] && [ "$(wc -l <"$work/err")" -eq 2 ] ||
    fail "$arguments: not one line and the help: $(cat "$work/err")"
done
[ "$(cat "$work/taken")" = "taken" ] || fail "a refused command touched an existing file"
# A secret file is never written to a terminal, be it standard output or one named.
for arguments in "notepad export -" "backup save 00 -" "notepad export /dev/tty" "backup save 00 /dev/tty"; do
  read -r -a words <<<"$arguments"
  run 2 "терминал, а результат двоичный и секретный" "" script -qec "$(printf '%q ' "$nx" "${words[@]}")" /dev/null
done

# --- the happy path: results on standard output, nothing but our notes on standard error --------------------------
pin() { "$nx" --pin-fd 3 "$@" 3<<<"$VIREL_CARD_PIN"; }
run 0 "^$serial	18	" "" "$nx" list
run 0 "^\[\{\"reader\":\"[^\"]+\",\"serial\":\"$serial\",\"version\":18\}\]$" "" "$nx" list --json
run 0 "^chip: VX80NX64$" "" "$nx" device
run 0 '^\{"chip":"VX80NX64","erase-tries":3,"note-tries":3,"notepad-policy":"pin","notepad-size":65280,"pin-tries":3,"puk-tries":5,"serial":"'$serial'","version":18\}$' \
  "" "$nx" device --json
run 0 "" "Устройство ВИРЕЛ $serial: команда изменяет его данные" pin --pass-phrase-fd 4 groups create команда 4<<<"фраза"
run 0 "^admin	команда$" "" pin groups
run 0 "^[0-9A-F]+$" "Данные выведены на стандартный вывод" pin --pass-phrase-fd 4 groups request 4<<<"фраза"
run 0 '^\[\{"name":"команда","role":"admin"\}\]$' "" pin groups list --json
head -c 100000 /dev/urandom >"$work/plain"
run 0 "" "Файл успешно зашифрован" pin --pass-phrase-fd 4 --mode ds --yes encrypt-file "$work/plain" 4<<<"фраза"
run 0 "" "" pin --pass-phrase-fd 4 --mode ds --yes --quiet decrypt-file "$work/plain.vnx" "$work/back" 4<<<"фраза"
cmp -s "$work/plain" "$work/back" || fail "the round trip differs"

# --verbose lets the plug-in's log through, one entry a line.
"$nx" --verbose device >/dev/null 2>"$work/err" || fail "device --verbose: $(cat "$work/err")"
grep -q "virel.cardbridge" "$work/err" || fail "--verbose showed no log: $(cat "$work/err")"
! grep -v "^[0-9]\{4\}-" "$work/err" | grep -q . || fail "--verbose log entries are not one a line: $(cat "$work/err")"

# --- failures by kind --------------------------------------------------------------------------------------------
# A wrong PIN from a descriptor: 4, and no count of tries announced before it (that is for a person at a prompt).
for try in 1 2 3; do
  run 4 "" "Ошибка" "$nx" --pin-fd 3 groups list 3<<<"0000"
  ! grep -q "Осталось попыток: $((4 - try))" "$work/err" || fail "the tries were announced to a descriptor"
done
run 4 "" "ПИН код заблокирован" "$nx" --pin-fd 3 groups list 3<<<"$VIREL_CARD_PIN"
run 0 "" "" "$nx" --quiet --current-fd 3 --new-fd 4 password unblock-pin 3<<<"$VIREL_CARD_PUK" 4<<<"$VIREL_CARD_PIN"
run 0 "^admin	команда$" "" pin groups list

# duplicate and backup make reader clients of their own: their refused and blocked secrets exit as every other's.
backup() { "$nx" --puk-fd 3 --pin-fd 4 --pass-phrase-fd 5 "$@" 3<<<"$VIREL_CARD_PUK" 5<<<"резерв"; }
# A wrong PUK first: the PIN it comes with is right, and sets the PIN's tries back.
run 4 "" "Неверный пароль" "$nx" --serial $serial --puk-fd 3 --pin-fd 4 --target-puk-fd 5 --target-pin-fd 6 \
  duplicate 3<<<"00000000" 4<<<"$VIREL_CARD_PIN" 5<<<"$VIREL_CARD_PUK" 6<<<"$VIREL_CARD_PIN"
run 4 "" "Неверный пароль" "$nx" --serial $serial --puk-fd 3 --pin-fd 4 --target-puk-fd 5 --target-pin-fd 6 \
  duplicate 3<<<"$VIREL_CARD_PUK" 4<<<"0000" 5<<<"$VIREL_CARD_PUK" 6<<<"$VIREL_CARD_PIN"
run 4 "" "Неверный пароль" backup backup request 4<<<"0000"
run 4 "" "Неверный пароль" backup backup save 00 "$work/none.backup" 4<<<"0000"
run 4 "" "заблокирован" backup backup request 4<<<"$VIREL_CARD_PIN"
[ ! -e "$work/none.backup" ] || fail "a refused backup save left its file"
run 0 "" "" "$nx" --quiet --current-fd 3 --new-fd 4 password unblock-pin 3<<<"$VIREL_CARD_PUK" 4<<<"$VIREL_CARD_PIN"

run 3 "" "Служба PC/SC (pcscd) не запущена" env PCSCLITE_CSOCK_NAME="$work/no-service" "$nx" device
run 3 "" "Служба PC/SC (pcscd) не запущена" env PCSCLITE_CSOCK_NAME="$work/no-service" "$nx" list
"$rig" remove 1 --dir "$work/rig"
run 0 "" "" "$nx" list
run 3 "" "ВИРЕЛ не найден" "$nx" device
run 3 "" "ВИРЕЛ не найден" pin --yes groups list
run 3 "" "Устройство ВИРЕЛ с серийным номером $serial не подключено" "$nx" --serial $serial device
run 3 "" "Устройство ВИРЕЛ с серийным номером $serial не подключено" backup --serial $serial backup request 4<<<"0000"
echo "virel-nx commands test passed"
