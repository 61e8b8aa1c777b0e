#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-nx as a hostile user tries it: files it must not replace, names from headers it must not take, secrets that
# are missing or shared, signals in the middle of a file, and the messages it gives.
# usage: virel_nx_safety_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"

readonly nx=$1 rig=$2 sim=$3
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-safety.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export TMPDIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
nx() { "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"фраза"; }
# Runs a case; its exit status must be $1 and its standard error must hold $2.
expect() {
  local want=$1 text=$2 status=0
  shift 2
  "$@" 2>"$work/log" </dev/null || status=$?
  [ "$status" -eq "$want" ] || fail "$* exited with $status, not $want: $(cat "$work/log")"
  grep -qF -- "$text" "$work/log" || fail "$* did not say '$text': $(cat "$work/log")"
}
no_leftovers() { [ -z "$(find "$1" -name '.virel-nx-*')" ] || fail "a working folder was left in $1"; }

files=$work/files
mkdir "$files"
head -c 20000 /dev/urandom >"$files/plain"
nx encrypt-file "$files/plain" "$files/plain.vnx" 2>/dev/null || fail "first encryption"

# --- files are never replaced without --force, and the input never -----------------------------------------------
echo "keep me" >"$files/taken"
expect 2 "уже есть (--force заменяет его)" nx encrypt-file "$files/plain" "$files/taken"
[ "$(cat "$files/taken")" = "keep me" ] || fail "an existing OUTPUT was replaced without --force"
expect 0 "зашифрован" nx --force encrypt-file "$files/plain" "$files/taken"
nx decrypt-file "$files/taken" "$files/taken.out" 2>/dev/null && cmp -s "$files/plain" "$files/taken.out" ||
  fail "--force did not replace OUTPUT with the result"
cp "$files/plain" "$files/self"
ln "$files/self" "$files/self-link"
for same in "$files/self" "$files/self-link" "$files/../files/self"; do
  expect 2 "OUTPUT — это сам INPUT" nx --force encrypt-file "$files/self" "$same"
done
cmp -s "$files/plain" "$files/self" || fail "the INPUT was touched"

# A link is written through with --force (the link stays, its file gets the result); one to nowhere is refused.
echo "old" >"$files/real"
ln -s real "$files/link"
expect 2 "уже есть" nx encrypt-file "$files/plain" "$files/link"
expect 0 "зашифрован" nx --force encrypt-file "$files/plain" "$files/link"
[ -L "$files/link" ] && [ "$(readlink "$files/link")" = real ] || fail "--force replaced the link itself"
nx decrypt-file "$files/real" "$files/real.out" 2>/dev/null && cmp -s "$files/plain" "$files/real.out" ||
  fail "the link's file did not get the result"
ln -s nowhere "$files/dangling"
expect 2 "никуда не ведёт" nx --force encrypt-file "$files/plain" "$files/dangling"

# --- streams: standard output (-), a character device and a FIFO get the result as it is, without --force -------
nx encrypt-file "$files/plain" - >"$files/streamed.vnx" 2>"$work/log" || fail "encrypting to -: $(cat "$work/log")"
nx decrypt-file "$files/streamed.vnx" /dev/stdout 2>"$work/log" >"$files/streamed.out" ||
  fail "decrypting to /dev/stdout: $(cat "$work/log")"
cmp -s "$files/plain" "$files/streamed.out" || fail "the streamed round trip differs"
mkfifo "$work/fifo"
cat "$work/fifo" >"$files/fifo.out" &
reader=$!
nx decrypt-file "$files/streamed.vnx" "$work/fifo" 2>"$work/log" || fail "decrypting into a FIFO: $(cat "$work/log")"
wait "$reader"
cmp -s "$files/plain" "$files/fifo.out" || fail "the FIFO got something else"
# Standard input (-) in: a stream out unless OUTPUT says otherwise.
"$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 encrypt-file - 3<<<"$VIREL_CARD_PIN" 4<<<"фраза" \
  <"$files/plain" >"$files/piped.vnx" 2>"$work/log" || fail "encrypting from -: $(cat "$work/log")"
"$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 decrypt-file - "$files/piped.out" 3<<<"$VIREL_CARD_PIN" \
  4<<<"фраза" <"$files/piped.vnx" 2>"$work/log" || fail "decrypting from -: $(cat "$work/log")"
cmp -s "$files/plain" "$files/piped.out" || fail "the round trip through standard input differs"
[ -z "$(find "$work" -maxdepth 1 -name '.virel-nx-*')" ] || fail "a stream's working folder was left"

# A file that appears at the default name while the command waits for its pass phrase is kept.
mkfifo "$work/phrase"
mkdir "$work/race"
cp "$files/plain.vnx" "$work/race/"
"$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 decrypt-file "$work/race/plain.vnx" \
  3<<<"$VIREL_CARD_PIN" 4<"$work/phrase" 2>"$work/race.log" &
racer=$!
exec 5>"$work/phrase"
# Blocked in read(4, buffer, 1): past its check that the name is free, it takes the pass phrase a byte at a time.
reading_pass_phrase() {
  local call
  read -r call <"/proc/$racer/syscall" 2>/dev/null && [[ $call =~ ^[0-9]+\ 0x4\ 0x[0-9a-f]+\ 0x1\  ]]
}
wait_until 60 reading_pass_phrase || fail "the command never waited for its pass phrase: $(cat "$work/race.log")"
echo "planted" >"$work/race/plain"
echo "фраза" >&5
exec 5>&-
status=0
wait "$racer" || status=$?
[ "$status" -eq 1 ] || fail "a name taken during the run: exit $status: $(cat "$work/race.log")"
grep -q "появился во время операции" "$work/race.log" || fail "no message for the taken name: $(cat "$work/race.log")"
[ "$(cat "$work/race/plain")" = "planted" ] || fail "the file planted during the run was replaced"
no_leftovers "$work/race"

# --- names from headers: refused ones fall back to the proposed name ---------------------------------------------
names=$work/names
mkdir "$names"
for name in ".bash_profile" $'invoice\u202Efdp.exe' "run.desktop" "Отчёт.pdf"; do
  echo "data" >"$names/$name"
  nx encrypt-file "$names/$name" "$names/sealed.vnx" 2>/dev/null || fail "encrypting $name"
  rm "$names/$name"
  nx decrypt-file "$names/sealed.vnx" 2>/dev/null || fail "decrypting $name"
  if [ "$name" = "Отчёт.pdf" ]; then
    [ -f "$names/$name" ] || fail "a plain header name was not taken"
  else
    [ ! -e "$names/$name" ] || fail "the header name '$name' was taken"
    [ -f "$names/sealed" ] || fail "no proposed name for '$name'"
    rm "$names/sealed"
  fi
  rm -f "$names/sealed.vnx" "$names/$name"
done

# --- secrets: missing, or one descriptor for two ------------------------------------------------------------------
expect 1 "парольная фраза не прочитана из дескриптора" "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 \
  encrypt-file "$files/plain" "$files/empty.vnx" 3<<<"$VIREL_CARD_PIN" 4</dev/null
[ ! -e "$files/empty.vnx" ] || fail "encrypted with a missing pass phrase"
expect 2 "у каждого секрета свой дескриптор" "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 3 \
  encrypt-file "$files/plain" "$files/shared.vnx" 3<<<"фраза"
expect 1 "ПИН код не прочитан из дескриптора" "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 \
  encrypt-file "$files/plain" "$files/nopin.vnx" 3</dev/null 4<<<"фраза"
"$nx" device 2>/dev/null | grep -q "pin-tries: 3" || fail "a missing or shared secret cost a PIN try"

# Lines that cannot be a secret are refused before the token sees them: a usage error naming the option, no try spent.
long=$(printf '1%.0s' {1..256})
for line in $'12\xff4' $'\xed\xa0\x80' "" "$long"; do
  expect 2 "--pin-fd: прочитанная строка" "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 \
    encrypt-file "$files/plain" "$files/refused.vnx" 3<<<"$line" 4<<<"фраза"
  expect 2 "--current-fd: прочитанная строка" "$nx" --yes --current-fd 3 --new-fd 4 password change-pin \
    3<<<"$line" 4<<<"4321"
done
for line in $'фраза\xd0' "$long"; do
  expect 2 "--pass-phrase-fd: прочитанная строка" "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 \
    encrypt-file "$files/plain" "$files/refused.vnx" 3<<<"$VIREL_CARD_PIN" 4<<<"$line"
done
[ ! -e "$files/refused.vnx" ] || fail "encrypted with a refused secret"
"$nx" device 2>/dev/null | grep -q "pin-tries: 3" || fail "a refused line cost a PIN try"

# --- messages -----------------------------------------------------------------------------------------------------
expect 1 "Группа с данным именем не найдена" "$nx" --mode gr --group "нет такой" --yes --pin-fd 3 \
  encrypt-file "$files/plain" "$files/nogroup.vnx" 3<<<"$VIREL_CARD_PIN"
head -c 3000000 /dev/urandom >"$files/big"
# The bar is for a terminal: standard error as a file gets none of it.
nx encrypt-file "$files/big" "$files/big.vnx" 2>"$work/bar" || fail "big encryption"
! grep -q $'\r' "$work/bar" || fail "the bar was drawn into a file: $(cat -A "$work/bar")"

# --- a damaged fast-mode file: its plaintext was written piece by piece, yet none is left, and nothing replaced -----
head -c 2500000 /dev/urandom >"$files/fast"
nx --fast encrypt-file "$files/fast" "$files/fast.vnx" 2>/dev/null || fail "fast encryption"
nx decrypt-file "$files/fast.vnx" "$files/fast.out" 2>/dev/null && cmp -s "$files/fast" "$files/fast.out" ||
  fail "fast decryption"
# One bit near the end: only the CRC of the last chunk can tell.
printf '\x%02x' $(($(od -An -tu1 -j 2400000 -N1 "$files/fast.vnx") ^ 1)) |
  dd of="$files/fast.vnx" bs=1 seek=2400000 conv=notrunc status=none
echo "keep me" >"$files/fast.kept"
expect 1 "Целостность зашифрованного файла нарушена" nx --force decrypt-file "$files/fast.vnx" "$files/fast.kept"
[ "$(cat "$files/fast.kept")" = "keep me" ] || fail "a damaged file replaced OUTPUT"
expect 1 "Целостность зашифрованного файла нарушена" nx decrypt-file "$files/fast.vnx" "$files/fast.new"
[ ! -e "$files/fast.new" ] || fail "a damaged file left its plaintext"
no_leftovers "$files"

# --- signals in the middle of a decryption: no partial plaintext is left -------------------------------------------
# The decryption is under way: its partial output grows in the command's private folder.
writing() { [ -n "$(find "$files" -path '*/.virel-nx-*/*' -type f -size +0)" ]; }
for signal in TERM HUP INT; do
  "$nx" --mode tt --yes --pin-fd 3 --pass-phrase-fd 4 decrypt-file "$files/big.vnx" "$files/big.$signal" \
    3<<<"$VIREL_CARD_PIN" 4<<<"фраза" 2>/dev/null &
  victim=$!
  wait_until 60 writing || fail "SIG$signal: no partial output to interrupt"
  # Held still while the signal is sent, so a busy machine cannot let it finish the file in between.
  kill -STOP "$victim"
  kill -s "$signal" "$victim"
  kill -CONT "$victim"
  status=0
  wait "$victim" || status=$?
  [ "$status" -eq 130 ] || fail "SIG$signal: the decryption exited with $status"
  [ ! -e "$files/big.$signal" ] || fail "SIG$signal left the output"
  no_leftovers "$files"
done

# --- Ctrl-C at the PIN prompt of a terminal: the terminal gets its echo back -------------------------------------
python3 - "$nx" "$files/plain" "$files/prompted.vnx" <<'PYTHON' || fail "Ctrl-C at the PIN prompt"
import os, pty, select, sys, termios, time
nx, source, output = sys.argv[1:4]
phrase_read, phrase_write = os.pipe()
os.write(phrase_write, "фраза\n".encode())
os.close(phrase_write)
pid, terminal = pty.fork()
if pid == 0:
    os.dup2(phrase_read, 4)
    os.set_inheritable(4, True)
    os.execv(nx, [nx, "--mode", "tt", "--pass-phrase-fd", "4", "encrypt-file", source, output])
seen, deadline = b"", time.time() + 30
while "ПИН".encode() not in seen and time.time() < deadline:
    if select.select([terminal], [], [], 0.5)[0]:
        try:
            seen += os.read(terminal, 4096)
        except OSError:
            sys.exit("virel-nx ended before its prompt: %r" % seen)
if "ПИН".encode() not in seen or termios.tcgetattr(terminal)[3] & termios.ECHO:
    sys.exit("no prompt without echo: %r" % seen)
if "Осталось попыток: 3".encode() not in seen:
    sys.exit("the tries left were not told at the terminal prompt: %r" % seen)
os.write(terminal, b"\x03")
os.waitpid(pid, 0)
sys.exit(0 if termios.tcgetattr(terminal)[3] & termios.ECHO else "the terminal was left without echo")
PYTHON
[ ! -e "$files/prompted.vnx" ] || fail "an interrupted prompt left an output"

# --- a token pulled out in the middle of a command: --yes confirms the error's retry once, not fifty times ----------
"$rig" reset --sim-arg --hold-apdu --sim-arg 12 --dir "$work/rig"
"$nx" --yes --pin-fd 3 notepad show 3<<<"$VIREL_CARD_PIN" >/dev/null 2>"$work/pulled.log" &
victim=$!
holding() { grep -q "holding APDU" "$work/rig/device1.log"; }
wait_until 60 holding || fail "the command never reached the APDU to pull the card at"
"$rig" remove 1 --dir "$work/rig"
status=0
wait "$victim" || status=$?
[ "$status" -eq 1 ] || fail "a pulled token: exit $status: $(cat "$work/pulled.log")"
[ "$(grep -c "→ ОК" "$work/pulled.log")" -le 1 ] || fail "the retry was confirmed again: $(cat "$work/pulled.log")"
grep -qF "→ Отмена (--yes подтверждает вопрос ошибки один раз)" "$work/pulled.log" ||
  fail "no refused retry: $(cat "$work/pulled.log")"
"$rig" reset --dir "$work/rig"

# --- no device: one line at once ---------------------------------------------------------------------------------
"$rig" remove 1 --dir "$work/rig"
start=$SECONDS
expect 3 "ВИРЕЛ не найден" nx encrypt-file "$files/plain" "$files/nodevice.vnx"
[ "$(wc -l <"$work/log")" -eq 1 ] || fail "more than one line without a device: $(cat "$work/log")"
[ $((SECONDS - start)) -lt 10 ] || fail "waited $((SECONDS - start)) s without a device"
echo "virel-nx safety test passed"
