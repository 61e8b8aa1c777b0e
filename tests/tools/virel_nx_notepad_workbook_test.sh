#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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

# An existing file stays without --force, a yes notwithstanding; a declined import and a broken workbook change
# nothing.
: >"$work/taken.xlsx"
status=0
nx --yes notepad export "$work/taken.xlsx" 2>"$work/log" || status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/taken.xlsx" ] || fail "an existing file was replaced: $status $(cat "$work/log")"
nx notepad export --force "$work/taken.xlsx" 2>/dev/null || fail "export --force"
cmp -s <(texts "$work/out.xlsx") <(texts "$work/taken.xlsx") || fail "export --force wrote something else"
# - is standard output; with --force a link is written through, and what it points to is its owner's alone.
nx notepad export - >"$work/streamed.xlsx" 2>"$work/log" || fail "export to -: $(cat "$work/log")"
cmp -s <(texts "$work/out.xlsx") <(texts "$work/streamed.xlsx") || fail "export to - wrote something else"
: >"$work/pointed.xlsx"
chmod 644 "$work/pointed.xlsx"
ln -s pointed.xlsx "$work/link.xlsx"
nx notepad export --force "$work/link.xlsx" 2>"$work/log" || fail "export --force through a link: $(cat "$work/log")"
[ "$(readlink "$work/link.xlsx")" = pointed.xlsx ] || fail "export --force replaced the link itself"
cmp -s <(texts "$work/out.xlsx") <(texts "$work/pointed.xlsx") || fail "the link's file did not get the export"
[ "$(stat -c %a "$work/pointed.xlsx")" = 600 ] || fail "the export through a link is readable by others"

printf 'sheet' >"$work/broken.xlsx"
for input in "1 $work/broken.xlsx" "2 $work/missing.xlsx"; do
  status=0
  nx --yes notepad import "${input#* }" 2>"$work/log" || status=$?
  [ "$status" -eq "${input%% *}" ] || fail "importing ${input#* } exits with $status"
done
grep -q "нет файла" "$work/log" || fail "no message for a missing file: $(cat "$work/log")"
"$python" - "$work/in.xlsx" "$work/other.xlsx" <<'PY'
import sys, openpyxl
workbook = openpyxl.load_workbook(sys.argv[1])
workbook.remove(workbook["Пустая"])
workbook.save(sys.argv[2])
PY
status=0
nx notepad import "$work/other.xlsx" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "будут заменены" "$work/log" || fail "an import without a yes: $status $(cat "$work/log")"
# Hostile workbooks are refused before any token is looked at: no secret is asked (none is given) and the plug-in,
# which logs every call, says nothing. One whose notepad the token's slot cannot hold is refused before the yes.
"$python" - "$work" <<'PY'
import base64, os, sys, zipfile, openpyxl
work = sys.argv[1]
def records(path, count, value):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Записи"
    for record in range(count):
        row = record * 5 + 1
        sheet.cell(row, 1, "Запись %d" % record)
        sheet.cell(row + 1, 1, "Значение")
        sheet.cell(row + 2, 1, "Скрытое")
        sheet.cell(row + 3, 1, value(record))
    workbook.save(path)
records(work + "/rows.xlsx", 2000, lambda record: "user%d@example.org" % record)
records(work + "/random.xlsx", 4, lambda record: base64.b64encode(os.urandom(10500)).decode())
with zipfile.ZipFile(work + "/in.xlsx") as source, zipfile.ZipFile(work + "/nested.xlsx", "w") as nested, \
        zipfile.ZipFile(work + "/none.xlsx", "w") as none:
    for item in source.infolist():
        data = source.read(item)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = data.replace(b"<sheetData>", b"<sheetData>" + b"<x>" * 100000 + b"</x>" * 100000)
        nested.writestr(item.filename, data, zipfile.ZIP_DEFLATED)
        if item.filename == "xl/workbook.xml":
            start, end = data.index(b"<sheets>"), data.index(b"</sheets>") + len(b"</sheets>")
            data = data[:start] + b"<sheets/>" + data[end:]
        none.writestr(item.filename, data, zipfile.ZIP_DEFLATED)
PY
for refused in "nested.xlsx|Книга Excel слишком сложна: в части xl/worksheets/sheet1.xml элементы вложены глубже 64" \
  "none.xlsx|В книге Excel нет ни одного листа с таблицей" \
  "rows.xlsx|Книга Excel не помещается в Блокнот: таблица «Записи» занимает больше 65535 байт"; do
  status=0
  "$nx" --yes notepad import "$work/${refused%%|*}" </dev/null 2>"$work/log" || status=$?
  [ "$status" -eq 1 ] && grep -qF "${refused#*|}" "$work/log" || fail "${refused%%|*}: $status $(cat "$work/log")"
  ! grep -qE "Connect|Устройство ВИРЕЛ|ПИН" "$work/log" || fail "${refused%%|*} reached the token: $(cat "$work/log")"
done
status=0
nx --yes notepad import "$work/random.xlsx" 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "Блокнот слишком велик для сохранения на носитель" "$work/log" ||
  fail "a notepad too large for the token: $status $(cat "$work/log")"
! grep -q "будут заменены" "$work/log" || fail "a notepad too large for the token was offered: $(cat "$work/log")"
nx notepad export --force "$work/again.xlsx" 2>/dev/null || fail "export after the refused imports"
cmp -s <(texts "$work/in.xlsx") <(texts "$work/again.xlsx") || fail "a refused import changed the notepad"

for arguments in "notepad" "notepad export" "notepad show-me x" "notepad import --force x.xlsx"; do
  status=0
  # shellcheck disable=SC2086
  "$nx" $arguments 2>/dev/null </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "'$arguments' exits with $status"
done
echo "virel-nx notepad workbook test passed"
