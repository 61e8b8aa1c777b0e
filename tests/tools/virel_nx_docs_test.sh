#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The completion scripts and manual pages as built: bash completes virel-nx's commands, options and files as a person
# pressing Tab would get them, zsh and fish read theirs (fish completes too), and man renders every page without a
# warning, virel-nx(1) in each language naming every command, option and exit status of the help.
# usage: virel_nx_docs_test.sh VIREL_NX BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION MAN_PAGE...
set -euo pipefail

readonly nx=$1 bash_completion=$2 zsh_completion=$3 fish_completion=$4
shift 4
readonly pages=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/files" "$work/files/folder"
touch "$work/files/plain text.pdf" "$work/files/plan.vnx"

# --- bash: the function complete -p names, given the words as bash gives them ------------------------------------
# shellcheck source=/dev/null
source "$bash_completion"
registration=$(complete -p virel-nx) || fail "bash completion registers nothing for virel-nx"
function=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<<"$registration")
# completes WORDS...: the replies for the last word, one a line.
completes() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" virel-nx "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
cases=(
  "virel-nx enc|encrypt-text encrypt-file"
  "virel-nx notepad ex|export"
  "virel-nx device |wipe new-ds-key"
  "virel-nx --mode |ds tt gr"
  "virel-nx --yes --mode ds encrypt-file --f|--fast --force"
  "virel-nx groups list --js|--json"
  "virel-nx help gr|groups"
  "virel-nx completion |bash zsh fish"
  "virel-nx encrypt-file $work/files/pla|$work/files/plain text.pdf $work/files/plan.vnx"
  "virel-nx backup save REQUEST $work/files/f|$work/files/folder"
  "virel-nx backup save $work/files/pla|"
  "virel-nx --pin-fd |"
)
for case in "${cases[@]}"; do
  IFS='|' read -r line expected <<<"$case"
  read -r -a words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(completes "${words[@]}" | sort | paste -sd' ')
  want=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | paste -sd' ')
  # A file name with a space comes back whole.
  [[ $expected == *"plain text.pdf"* ]] && want=$(printf '%s\n' "$work/files/plain text.pdf" "$work/files/plan.vnx" | paste -sd' ')
  [ "$got" = "$want" ] || fail "bash completes '$line' to '$got', not '$want'"
done

# Every command of the help is completed: its first word at the start, a family's second word after the first.
mapfile -t commands < <("$nx" --help | sed -n '/^Команды/,/^Общие параметры/p' | grep -oE '^  [a-z-]+( [a-z-]+)?' | sed 's/^  //')
[ "${#commands[@]}" -ge 30 ] || fail "--help lists ${#commands[@]} commands"
for command in "${commands[@]}"; do
  read -r -a words <<<"$command"
  # Captured first: grep -q leaving a pipe early would fail it under pipefail.
  replies=$(completes virel-nx "${words[0]}")
  grep -qx -- "${words[0]}" <<<"$replies" || fail "bash does not complete ${words[0]}"
  [ "${#words[@]}" -eq 1 ] && continue
  replies=$(completes virel-nx "${words[0]}" "")
  grep -qx -- "${words[1]}" <<<"$replies" || fail "bash does not complete $command"
done

# --- zsh and fish: the scripts parse; fish completes as bash does ------------------------------------------------
zsh -n "$zsh_completion" || fail "zsh cannot read its completion"
fish -n "$fish_completion" || fail "fish cannot read its completion"
fish_completes() { HOME=$work fish --no-config -c "source $(printf '%q' "$fish_completion"); complete -C '$1'" | cut -f1 | paste -sd' '; }
[ "$(fish_completes "virel-nx enc")" = "encrypt-file encrypt-text" ] || fail "fish completes enc to $(fish_completes "virel-nx enc")"
[ "$(fish_completes "virel-nx notepad ex")" = "export" ] || fail "fish completes notepad ex wrongly"
[ "$(fish_completes "virel-nx encrypt-file --f")" = "--fast --force" ] || fail "fish completes encrypt-file's options wrongly"

# --- the manual pages --------------------------------------------------------------------------------------------
# man renders Cyrillic only in a UTF-8 locale; in any other it warns about every letter.
export LC_ALL=C.utf8
# The options of the overview and of each command's help.
mapfile -t options < <(
  {
    "$nx" --help
    for command in "${commands[@]}"; do
      read -r -a words <<<"$command"
      "$nx" "${words[@]}" --help
    done
  } | grep -oE '^  --[a-z-]+' | sed 's/^  //' | sort -u
)
[ "${#options[@]}" -ge 20 ] || fail "the help lists ${#options[@]} options"
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  [ "$(basename "$page")" = virel-nx.1 ] || continue
  MANWIDTH=80 man -l "$page" 2>/dev/null >"$work/virel-nx.txt"
  for command in "${commands[@]}"; do
    grep -qF -- "$command" "$work/virel-nx.txt" || fail "$page does not describe $command"
  done
  for code in 0 1 2 3 4 5 130; do
    grep -qE "^ +$code$" "$work/virel-nx.txt" || fail "$page does not explain exit status $code"
  done
  for option in "${options[@]}"; do
    grep -qF -- "$option" "$work/virel-nx.txt" || fail "$page does not describe $option"
  done
done
echo "virel-nx docs test passed"
