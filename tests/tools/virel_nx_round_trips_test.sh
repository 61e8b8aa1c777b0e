#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What virel-nx costs PC/SC and the token: what needs no token loads no card plug-in and reaches no PC/SC service;
# a token command connects once; a normal-mode file goes through the device in whole cipher pieces.
# usage: virel_nx_round_trips_test.sh VIREL_NX PCSC_RIG VIREL_SIM
set -euo pipefail

readonly nx=$1 rig=$2 sim=$3
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
work=$(mktemp -d "${TMPDIR:-/tmp}/virel-nx-round-trips.XXXXXX")
trap '"$rig" down --dir "$work/rig" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- no token needed: no plug-in, no PC/SC --------------------------------------------------------------------------
# An empty plug-in folder and a PC/SC socket that is not there: loading the plug-in or asking PC/SC would fail.
mkdir "$work/no-plugins"
offline() { VIREL_PLUGIN_DIR=$work/no-plugins PCSCLITE_CSOCK_NAME=$work/no-service "$nx" "$@" </dev/null; }
for words in "--help" "--version" "help device" "device --help" "help notepad import"; do
  read -r -a args <<<"$words"
  offline "${args[@]}" >"$work/out" 2>"$work/log" || fail "$words: $(cat "$work/log")"
  [ -s "$work/out" ] || fail "$words printed nothing"
done
for words in "--no-such-option" "no-such-command" "device --serial 12" "encrypt-file $work/missing"; do
  read -r -a args <<<"$words"
  status=0
  offline "${args[@]}" >/dev/null 2>"$work/log" || status=$?
  [ "$status" -eq 2 ] && grep -q "Подробнее: virel-nx" "$work/log" || fail "$words: $status $(cat "$work/log")"
done
status=0
offline device >/dev/null 2>"$work/log" || status=$?
[ "$status" -eq 1 ] && grep -q "не удалось загрузить модуль устройства" "$work/log" ||
  fail "the empty plug-in folder did not stop a token command: $status $(cat "$work/log")"

# --- a token command connects once ---------------------------------------------------------------------------------
eval "$("$rig" up --readers 1 --devices 1 --dir "$work/rig" --sim "$sim" --sim-arg --log-apdus --sim-arg yes \
  --watch $$)"
export VIREL_ADMIN_CODE=$VIREL_CARD_ADMIN_CODE TMPDIR=$work VIREL_LOG_STDERR=1
readonly device_log=$work/rig/device1.log
nx() { "$nx" --yes --mode ds --pin-fd 3 --pass-phrase-fd 4 "$@" 3<<<"$VIREL_CARD_PIN" 4<<<"фраза" </dev/null; }
# The cipher APDUs (PERFORM SECURITY OPERATION, either direction) the token got since the log held $1 bytes.
cipher_apdus() { tail -c +$(($1 + 1)) "$device_log" | grep -cE "^virel-sim: APDU [01]0 2A (86 80|80 86)$" || true; }

for words in "device" "groups list" "notepad show"; do
  read -r -a args <<<"$words"
  nx "${args[@]}" >/dev/null 2>"$work/log" || fail "$words: $(cat "$work/log")"
  [ "$(grep -c "Connect end" "$work/log")" -eq 1 ] || fail "$words connected more than once: $(cat "$work/log")"
done

# --- normal mode: every cipher APDU but a call's last carries 232 bytes -----------------------------------------------
for size in 1 232 5000 10000; do
  head -c "$size" /dev/urandom >"$work/plain"
  before=$(stat -c %s "$device_log")
  nx --force encrypt-file "$work/plain" "$work/plain.vnx" >/dev/null 2>"$work/log" || fail "encrypt $size: $(cat "$work/log")"
  [ "$(grep -c "Connect end" "$work/log")" -eq 1 ] || fail "encrypt-file connected more than once: $(cat "$work/log")"
  pieces=$(((size + 231) / 232))
  [ "$(cipher_apdus "$before")" -eq "$pieces" ] || fail "$size bytes took $(cipher_apdus "$before") APDUs, not $pieces"
  before=$(stat -c %s "$device_log")
  nx --force decrypt-file "$work/plain.vnx" "$work/back" >/dev/null 2>"$work/log" || fail "decrypt $size: $(cat "$work/log")"
  cmp -s "$work/plain" "$work/back" || fail "$size bytes did not decrypt back"
  # The first call starts after the file's headers, mid-piece: one APDU more at the most.
  [ "$(cipher_apdus "$before")" -le $((pieces + 1)) ] ||
    fail "$size bytes took $(cipher_apdus "$before") APDUs to decrypt, more than $((pieces + 1))"
done
