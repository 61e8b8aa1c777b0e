#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx backup and duplicate between two virtual devices on a private rig, swapped with pcsc-rig remove|insert as
# the prompts ask: the request, the saved file, a save that fails, the restore onto the reserve device and a direct
# duplicate.
# usage: virel_nx_backup_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"

readonly nx=$1 rig=$2 sim=$3
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-backup.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 2 --devices 2 --dir "$work/rig" --sim "$sim" --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
swap() { "$rig" "$1" "$2" --dir "$work/rig"; }
# Waits until the log of a command running in the background shows the text.
wait_for() { wait_until 60 grep -qs "$2" "$1" || fail "no '$2' in: $(cat "$1")"; }
# Backup steps with the PUK on descriptor 3, the PIN on 4 and the pass phrase on 5; no terminal, so they poll.
step() {
  setsid "$nx" --puk-fd 3 --pin-fd 4 --pass-phrase-fd 5 "$@" 3<<<"$VIREL_CARD_PUK" 4<<<"$VIREL_CARD_PIN" 5<<<"резерв"
}

swap remove 2
cipher=$(echo "Привет" |
  "$nx" --pin-fd 3 --pass-phrase-fd 4 --mode ds --yes encrypt-text 3<<<"$VIREL_CARD_PIN" 4<<<"p" 2>/dev/null)
[[ "$cipher" =~ ^[0-9A-F]+$ ]] || fail "encrypt-text on the main device gave '$cipher'"

swap remove 1
swap insert 2
request=$(step backup request 2>"$work/log") || fail "backup request: $(cat "$work/log")"
[[ "$request" =~ ^[0-9A-F]+$ ]] || fail "the request is '$request'"
grep -q "Подключите только резервное устройство ВИРЕЛ" "$work/log" || fail "no prompt: $(cat "$work/log")"

swap remove 2
swap insert 1
step backup save "$request" "$work/saved.backup" 2>"$work/log" || fail "backup save: $(cat "$work/log")"
[ "$(stat -c %s "$work/saved.backup")" -gt 36 ] || fail "the backup file is too short"
[ "$(stat -c %a "$work/saved.backup")" = 600 ] || fail "the backup file is readable by others"
[ -z "$(ls -A "$work/virel_nx" 2>/dev/null)" ] || fail "working files stayed: $(ls -A "$work/virel_nx")"

# Without --force an existing file is not replaced, a yes notwithstanding.
cp "$work/saved.backup" "$work/kept.backup"
status=0
step --yes backup save "$request" "$work/saved.backup" 2>"$work/log" || status=$?
[ "$status" -eq 2 ] && grep -q "уже есть" "$work/log" || fail "an existing file: $status $(cat "$work/log")"
cmp -s "$work/saved.backup" "$work/kept.backup" || fail "the existing backup file changed"
# --force alone replaces it, through a link; - is standard output.
ln -s kept.backup "$work/link.backup"
step --force backup save "$request" "$work/link.backup" 2>"$work/log" || fail "save --force: $(cat "$work/log")"
[ -L "$work/link.backup" ] && [ "$(stat -c %a "$work/kept.backup")" = 600 ] || fail "the link was not written through"
! cmp -s "$work/saved.backup" "$work/kept.backup" || fail "save --force kept the old backup"
step backup save "$request" - >"$work/streamed.backup" 2>"$work/log" || fail "save to -: $(cat "$work/log")"
[ "$(stat -c %s "$work/streamed.backup")" -eq "$(stat -c %s "$work/saved.backup")" ] || fail "the streamed backup's size"

# A garbled request fails the save, which leaves neither a file nor the backup group on the main device.
groups=$("$nx" --pin-fd 3 groups list 3<<<"$VIREL_CARD_PIN" 2>"$work/log") || fail "groups list: $(cat "$work/log")"
status=0
step backup save "${request:0:${#request}/2}" "$work/garbled.backup" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Не удалось сформировать резервную информацию" "$work/log" ||
  fail "a garbled request: $status $(cat "$work/log")"
[ ! -e "$work/garbled.backup" ] || fail "a failed save left a backup file"
after=$("$nx" --pin-fd 3 groups list 3<<<"$VIREL_CARD_PIN" 2>"$work/log") || fail "groups list: $(cat "$work/log")"
[ "$after" = "$groups" ] || fail "a failed save changed the main device's groups from '$groups' to '$after'"

# A file cut short is named as such, before any device is asked for.
head -c -20 "$work/saved.backup" >"$work/cut.backup"
status=0
step backup restore "$work/cut.backup" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Файл резервной копии повреждён или неполон" "$work/log" ||
  fail "a truncated backup file: $status $(cat "$work/log")"
! grep -q "Подключите" "$work/log" || fail "a truncated backup file asked for a device: $(cat "$work/log")"

# Two devices attached: the restore waits until only the reserve device is left.
swap insert 2
step backup restore "$work/saved.backup" 2>"$work/log" &
restore=$!
wait_for "$work/log" "несколько устройств ВИРЕЛ"
swap remove 1
wait $restore || fail "backup restore: $(cat "$work/log")"
grep -q "Резервирование ВИРЕЛ успешно завершено" "$work/log" || fail "no success: $(cat "$work/log")"
grep -q "Проверено: режим ДС и 0 групп расшифровываются на резервном ВИРЕЛ" "$work/log" || fail "no check: $(cat "$work/log")"
plain=$(echo "$cipher" |
  "$nx" --pin-fd 3 --pass-phrase-fd 4 --mode ds decrypt-text 3<<<"$VIREL_CARD_PIN" 4<<<"p" 2>/dev/null)
[ "$plain" = "Привет" ] || fail "the reserve device decrypted '$plain'"

# A direct duplicate of the reserve device back onto the main one, swapped while it waits for the target.
setsid "$nx" --puk-fd 3 --pin-fd 4 --target-puk-fd 5 --target-pin-fd 6 duplicate \
  3<<<"$VIREL_CARD_PUK" 4<<<"$VIREL_CARD_PIN" 5<<<"$VIREL_CARD_PUK" 6<<<"$VIREL_CARD_PIN" 2>"$work/log" &
duplicate=$!
wait_for "$work/log" "дублем основного"
swap remove 2
swap insert 1
wait $duplicate || fail "duplicate: $(cat "$work/log")"
grep -q "Дублирование ВИРЕЛ успешно завершено" "$work/log" || fail "no success: $(cat "$work/log")"
plain=$(echo "$cipher" |
  "$nx" --pin-fd 3 --pass-phrase-fd 4 --mode ds decrypt-text 3<<<"$VIREL_CARD_PIN" 4<<<"p" 2>/dev/null)
[ "$plain" = "Привет" ] || fail "the duplicate decrypted '$plain'"

status=0
"$nx" backup save 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "backup save without its arguments exits with $status"
grep -q "backup restore FILE" <<<"$("$nx" --help)" || fail "--help names no backup"
echo "virel-nx backup test passed"
