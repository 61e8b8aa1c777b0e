#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx notepad show and clear against a virtual device on a private rig. The notepad is written beforehand as
# raw bytes through virel-channel, built here independently of the application (Python's bz2 and zlib).
# usage: virel_nx_notepad_test.sh VIREL_NX PCSC_RIG VIREL_SIM VIREL_CHANNEL CARDBRIDGE
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3 channel=$4 cardbridge=$5
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-notepad.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work HOME=$work

fail() { echo "FAIL: $*" >&2; exit 1; }

# Two tables, one with a record of the three field types (a two-line comment, Cyrillic throughout), one empty;
# stored in the first slot of the 65280-byte area. The PIN comes on descriptor 3.
python3 - >"$work/calls" 3<<<"$VIREL_CARD_PIN" <<'PY'
import bz2, json, os, struct, zlib
pin = os.fdopen(3).read().rstrip("\n")
def text(value):
    raw = value.encode()
    return struct.pack(">H", len(raw)) + raw
def tagged(tag, content):
    return bytes([tag]) + struct.pack(">H", len(content)) + content
def field(code, name, value):
    encoded = bytes([code]) + text(name) + text(value)
    return struct.pack(">H", len(encoded)) + encoded
record = tagged(0xF5, field(1, "Название", "Почта") + field(1, "Комментарий", "строка 1\nстрока \"2\"")
                + field(2, "Ссылка", "https://mail.example") + field(3, "Пароль", "s3cr\\et")
                + field(1, "Заметка\t", "\x1b]0;t\x07 конец\u202e"))
tables = tagged(0xF3, text("Личное") + record) + tagged(0xF3, text("Пустая"))
compressed = bz2.compress(tagged(0xF2, tables), 9)
slot = b"\xF1" + struct.pack(">H", len(compressed)) + compressed
head = struct.pack(">BHH", 1, 30, 30 + (65280 - 30) // 2)
header = head + struct.pack(">I", zlib.crc32(head)) + bytes(21)
for method, args in [("Connect", {"isNFC": False}), ("VerifyPIN", {"pin": pin, "is_old_ver": False}),
                     ("WriteNote", {"off": 30, "data": {"$bytes": slot.hex()}, "is_second": False}),
                     ("WriteNote", {"off": 0, "data": {"$bytes": header.hex()}, "is_second": False})]:
    print(json.dumps({"method": method, "args": args}))
PY
"$channel" --plugin "$cardbridge" <"$work/calls" | grep '^{"reply"' >"$work/replies" || true
[ "$(grep -c '{"reply": *0}' "$work/replies")" -eq 4 ] || fail "writing the notepad: $(cat "$work/replies")"

"$nx" --pin-fd 3 notepad show 3<<<"$VIREL_CARD_PIN" >"$work/shown" 2>"$work/log" ||
  fail "notepad show: $(cat "$work/log")"
expected='[Личное]
  - Название: Почта
    Комментарий: строка 1
      строка "2"
    Ссылка: https://mail.example
    Пароль: ***
    Заметка\x09: \x1b]0;t\x07 конец\u202e
[Пустая]'
[ "$(cat "$work/shown")" = "$expected" ] || fail "notepad show printed: $(cat "$work/shown")"

"$nx" --pin-fd 3 notepad show --json --reveal 3<<<"$VIREL_CARD_PIN" >"$work/json" 2>"$work/log" ||
  fail "notepad show --json: $(cat "$work/log")"
expected='{"tables":[{"name":"Личное","records":[[{"name":"Название","value":"Почта","type":"text"},{"name":"Комментарий","value":"строка 1\nстрока \"2\"","type":"text"},{"name":"Ссылка","value":"https://mail.example","type":"url"},{"name":"Пароль","value":"s3cr\\et","type":"secret"},{"name":"Заметка\t","value":"\u001b]0;t\u0007 конец\u202e","type":"text"}]]},{"name":"Пустая","records":[]}]}'
[ "$(cat "$work/json")" = "$expected" ] || fail "notepad show --json --reveal printed: $(cat "$work/json")"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/json" || fail "--json is not JSON"
grep -q '"value":"\*\*\*","type":"secret"' \
  <<<"$("$nx" --pin-fd 3 notepad show --json 3<<<"$VIREL_CARD_PIN" 2>/dev/null)" ||
  fail "--json without --reveal shows the secret"

# Clearing asks first: without --yes or a terminal nothing is deleted.
status=0
"$nx" --current-fd 3 notepad clear 3<<<"$VIREL_CARD_ERASE_PASSWORD" </dev/null 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a clear without --yes exits with $status"
grep -q "Почта" <<<"$("$nx" --pin-fd 3 notepad show 3<<<"$VIREL_CARD_PIN" 2>/dev/null)" ||
  fail "the declined clear deleted the notepad"
"$nx" --yes --current-fd 3 notepad clear 3<<<"$VIREL_CARD_ERASE_PASSWORD" 2>"$work/log" ||
  fail "notepad clear: $(cat "$work/log")"
grep -q "Все данные из Блокнота удалены" "$work/log" || fail "no clear message: $(cat "$work/log")"
[ "$("$nx" --pin-fd 3 notepad show --json 3<<<"$VIREL_CARD_PIN" 2>/dev/null)" = '{"tables":[]}' ] ||
  fail "the cleared notepad is not empty"

status=0
"$nx" notepad export 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown notepad command exits with $status"
status=0
"$nx" --reveal device 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--reveal outside notepad show exits with $status"
echo "virel-nx notepad test passed"
