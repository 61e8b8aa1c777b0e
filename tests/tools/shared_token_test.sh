#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two programs on one token: parallel virel-nx runs never write a wrong file with exit 0, and a PIN that one program
# verified serves no other.
# usage: shared_token_test.sh VIREL_NX VIREL_CHANNEL LIBCARDBRIDGE PCSC_RIG VIREL_SIM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"

readonly nx=$1 channel=$2 plugin=$3 rig=$4 sim=$5
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
readonly rounds=20 busy="ВИРЕЛ занят другой программой"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-shared-token.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --watch $$)"
export TMPDIR=$work QT_QPA_PLATFORM=offscreen

fail() { echo "FAIL: $*" >&2; exit 1; }
nx() { "$nx" --mode ds --yes --pin-fd 3 --pass-phrase-fd 4 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"фраза"; }

# A run that failed must have failed with the busy message and left nothing; one that succeeded must be right.
check() { # status log output expected-plaintext-or-empty
  local status=$1 log=$2 output=$3 expected=$4
  if [ "$status" -ne 0 ]; then
    grep -q "$busy" "$log" || fail "a run failed without the busy message ($status): $(cat "$log")"
    [ ! -e "$output" ] || fail "a failed run left $output"
    return 1
  fi
  [ -z "$expected" ] || cmp -s "$expected" "$output" || fail "exit 0 with a wrong $output"
}

mkdir "$work/files"
for round in $(seq "$rounds"); do
  dir="$work/files/$round"
  mkdir "$dir"
  head -c 65536 /dev/urandom >"$dir/a"
  head -c 65536 /dev/urandom >"$dir/b"
  for side in a b; do
    nx encrypt-file "$dir/$side" "$dir/$side.vnx" 2>"$dir/$side.enc.log" &
    eval "pid_$side=$!"
  done
  for side in a b; do
    status=0
    wait "$(eval echo "\$pid_$side")" || status=$?
    check "$status" "$dir/$side.enc.log" "$dir/$side.vnx" "" || continue
  done
  for side in a b; do
    [ -e "$dir/$side.vnx" ] || continue
    nx decrypt-file "$dir/$side.vnx" "$dir/$side.out" 2>"$dir/$side.dec.log" &
    eval "pid_$side=$!"
  done
  for side in a b; do
    [ -e "$dir/$side.vnx" ] || continue
    status=0
    wait "$(eval echo "\$pid_$side")" || status=$?
    check "$status" "$dir/$side.dec.log" "$dir/$side.out" "$dir/$side" || true
  done
done
[ "$(find "$work/files" -name '*.out' | wc -l)" -gt 0 ] || fail "no round trip succeeded"

# Program A verifies the PIN and stays; program B's decryption without a PIN is refused while A holds the token,
# and after A is gone the PIN is no longer presented for anyone.
cipher=$(echo "тайна" | nx encrypt-text 2>/dev/null)
mkfifo "$work/a.in"
"$channel" --plugin "$plugin" <"$work/a.in" >"$work/a.out" 2>/dev/null &
holder=$!
exec 5>"$work/a.in"
verify_request=$(printf '{"method":"VerifyPIN","args":{"pin":"%s"}}' "$VIREL_CARD_PIN")
printf '%s\n' '{"method":"Connect","args":{}}' "$verify_request" >&5
answered_twice() { [ "$(grep -c '"reply"' "$work/a.out" || true)" -ge 2 ]; }
wait_until 60 answered_twice || fail "program A did not answer both requests: $(cat "$work/a.out")"
[ "$(grep -c '"reply":0' "$work/a.out" || true)" -eq 2 ] || fail "program A did not verify: $(cat "$work/a.out")"
decrypt_request=$(printf '{"method":"DecryptMes","args":{"mes":"%s","mode":1,"pas_phr":"фраза"}}' "$cipher")
replies=$(printf '%s\n' '{"method":"Connect","args":{}}' "$decrypt_request" | "$channel" --plugin "$plugin" 2>/dev/null)
[ "$(grep -c '"reply":""' <<<"$replies")" -eq 1 ] || fail "program B decrypted while A held the PIN: $replies"
grep -q '"reply":127' <<<"$replies" || fail "program B's connect was not busy: $replies"
# virel-nx meanwhile: the busy token is its own exit code.
status=0
"$nx" device >/dev/null 2>"$work/busy.log" </dev/null || status=$?
[ "$status" -eq 5 ] && grep -q "$busy" "$work/busy.log" || fail "a busy token: exit $status: $(cat "$work/busy.log")"
exec 5>&-
wait "$holder"
replies=$(printf '%s\n' '{"method":"Connect","args":{}}' "$decrypt_request" '{"method":"GetError"}' |
  "$channel" --plugin "$plugin" 2>/dev/null)
grep -q '"reply":""' <<<"$replies" || fail "the PIN outlived program A: $replies"
grep -q "Нет доступа к устройству" <<<"$replies" || fail "not refused for the PIN: $replies"
echo "ok"
