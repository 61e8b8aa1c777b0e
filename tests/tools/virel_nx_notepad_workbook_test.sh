#!/usr/bin/env bash
# virel-nx notepad import and export against a virtual device on a private rig: a workbook another program wrote
# goes into the device, shows as the notepad it describes, and comes back out with the same texts; existing files
# and refused answers are respected.
# usage: virel_nx_notepad_workbook_test.sh VIREL_NX PCSC_RIG VIREL_SIM PYTHON OPENPYXL_ORACLE
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3 python=$4 oracle=$5
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-notepad.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export TMPDIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
# virel-nx with the test PIN on descriptor 3, whatever it asks no terminal.
nx() { "$nx" --pin-fd 3 "$@" 3<<<"$VIREL_CARD_PIN" </dev/null; }
texts() { "$python" "$oracle" texts "$1"; }

"$python" "$oracle" write "$work/in.xlsx"
nx --yes notepad import "$work/in.xlsx" 2>"$work/log" || fail "import: $(cat "$work/log")"
grep -q "Блокнот сохранён на носителе" "$work/log" || fail "no save message: $(cat "$work/log")"
expected='{"tables":[{"name":"Почта","records":[[{"name":"Название","value":"Яндекс","type":"text"},'\
'{"name":"Логин","value":"ivan","type":"text"},{"name":"Сайт","value":"https://ya.ru","type":"url"},'\
'{"name":"ПИН","value":"1234","type":"secret"}],[{"name":"Название","value":"2.5","type":"text"},'\
'{"name":"Флаг","value":"TRUE","type":"text"},{"name":"Пусто","value":"","type":"text"}],'\
'[{"name":"Название","value":"Только заголовок","type":"text"}]]},{"name":"Пустая","records":[]}]}'
shown=$(nx notepad show --json --reveal 2>"$work/log") || fail "show: $(cat "$work/log")"
[ "$shown" = "$expected" ] || fail "the imported notepad shows as $shown"

# A default mode of groups, set in the application, is no matter to the notepad.
mkdir -p "$work/config/virel"
printf '[General]\ndefWorkMode=WorkMode.ModeGR\n' >"$work/config/virel/virel_nx.conf"
XDG_CONFIG_HOME=$work/config nx notepad export "$work/out.xlsx" 2>"$work/log" || fail "export: $(cat "$work/log")"
grep -q "Блокнот успешно экспортирован" "$work/log" || fail "no export message: $(cat "$work/log")"
diff <(texts "$work/in.xlsx") <(texts "$work/out.xlsx") >"$work/diff" || fail "the export differs: $(cat "$work/diff")"

# An existing file stays without --force or a yes; a declined import and a broken workbook change nothing.
: >"$work/taken.xlsx"
status=0
nx notepad export "$work/taken.xlsx" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && [ ! -s "$work/taken.xlsx" ] || fail "an existing file was replaced: $status $(cat "$work/log")"
nx notepad export --force "$work/taken.xlsx" 2>/dev/null || fail "export --force"
cmp -s <(texts "$work/out.xlsx") <(texts "$work/taken.xlsx") || fail "export --force wrote something else"

printf 'sheet' >"$work/broken.xlsx"
for input in "$work/broken.xlsx" "$work/missing.xlsx"; do
  status=0
  nx --yes notepad import "$input" 2>"$work/log" || status=$?
  [ "$status" -eq 1 ] || fail "importing $input exits with $status"
done
grep -q "Файл не найден" "$work/log" || fail "no message for a missing file: $(cat "$work/log")"
"$python" - "$work/in.xlsx" "$work/other.xlsx" <<'PY'
import sys, openpyxl
workbook = openpyxl.load_workbook(sys.argv[1])
workbook.remove(workbook["Пустая"])
workbook.save(sys.argv[2])
PY
status=0
nx notepad import "$work/other.xlsx" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "будут заменены" "$work/log" || fail "an import without a yes: $status $(cat "$work/log")"
nx notepad export --force "$work/again.xlsx" 2>/dev/null || fail "export after the refused imports"
cmp -s <(texts "$work/in.xlsx") <(texts "$work/again.xlsx") || fail "a refused import changed the notepad"

for arguments in "notepad" "notepad export" "notepad show-me x" "notepad import --force x.xlsx"; do
  status=0
  # shellcheck disable=SC2086
  "$nx" $arguments 2>/dev/null </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "'$arguments' exits with $status"
done
echo "virel-nx notepad workbook test passed"
