#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Our Russian texts are spelled right: every string literal with a Cyrillic letter in keyapp/, tools/virel-nx/ and
# cardbridge/, and every line of the Russian manual pages (man/ru/), goes through hunspell's Russian dictionary.
# Words in Latin letters (option names, PUK, Excel) are not Russian and are not checked; a word that mixes the
# alphabets is.
# usage: spelling_test.sh SOURCE_DIR HUNSPELL
set -euo pipefail

readonly source=$1 hunspell=$2
# Letters are Cyrillic to grep and hunspell only in a UTF-8 locale.
export LC_ALL=C.utf8
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-spelling.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Words of the product and of its trade that the dictionary does not know.
product_words=(
  ВИРЕЛ Вирел ПИН ДС ТТ ОК МиБ
  зашифрования зашифровании расшифрование расшифрования расшифровании незашифрованный
  переподключите несохранённые сокет смарт
  # The answers the command line takes for yes: "д", "да", "ок".
  д ок
)

# "FILE:LINE<TAB>TEXT" for every literal with Cyrillic in it, escapes read as white space, and for every such line of
# a manual page.
python3 - "$source" >"$work/texts" <<'PY'
import pathlib, re, sys
root = pathlib.Path(sys.argv[1])
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
cyrillic = re.compile("[А-Яа-яЁё]")
for folder in ("keyapp", "tools/virel-nx", "cardbridge"):
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for match in literal.finditer(line):
                if cyrillic.search(match.group(1)):
                    text = re.sub(r"\\(x[0-9A-Fa-f]+|u[0-9A-Fa-f]{4}|.)", " ", match.group(1))
                    print(f"{path.relative_to(root)}:{number}\t{text}")
for path in sorted((root / "man/ru").glob("*.scd")):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if cyrillic.search(line):
            print(f"{path.relative_to(root)}:{number}\t{line.strip()}")
PY
[ -s "$work/texts" ] || { echo "FAIL: no Russian texts found under $source" >&2; exit 1; }

printf '%s\n' "${product_words[@]}" | grep -v '^#' >"$work/allowed"
cut -f2 "$work/texts" | "$hunspell" -d ru_RU -l >"$work/flagged"
# grep's 1 is "nothing left", which is the pass.
{ grep -P '\p{Cyrillic}' "$work/flagged" || [ $? -eq 1 ]; } | sort -u |
  { grep -vixF -f "$work/allowed" || [ $? -eq 1 ]; } >"$work/unknown"
if [ -s "$work/unknown" ]; then
  echo "FAIL: words the Russian dictionary does not know (fix them, or add a product word to $0):" >&2
  while read -r word; do
    grep -F -- "$word" "$work/texts" | cut -f1 | sed "s/^/  $word: /" >&2
  done <"$work/unknown"
  exit 1
fi
