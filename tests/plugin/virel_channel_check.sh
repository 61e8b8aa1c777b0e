#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# virel-channel driving libcardbridge.so from the command line: replies on standard output, the plug-in's log on
# standard error, one line per entry.
# "Connect" answers 0 with one rig device and 123 with none; "PollNFC" answers the PC/SC code with no service.
# Usage: virel_channel_check.sh VIREL_CHANNEL LIBCARDBRIDGE PCSC_RIG VIREL_SIM
set -euo pipefail
console=$1 plugin=$2 rig=$3 sim=$4
# The secrets the rig issues its cards with, from the file beside it.
# shellcheck source=tools/virtual-card-secrets
source "$(dirname "$rig")/virtual-card-secrets"
status=0

rig_dir=$(mktemp -d "${TMPDIR:-/tmp}/virel-plugin-check.XXXXXX")
cleanup() {
    "$rig" down --dir "$rig_dir" >/dev/null 2>&1 || true
    rm -rf "$rig_dir"
}
trap cleanup EXIT

entries() { printf 'virel.cardbridge: %s\n' "$@"; }

expect() {  # name, expected replies, expected log; stdin: request lines
    local name=$1 expected=$2 expected_log=$3 actual
    actual=$(timeout 600 "$console" --plugin "$plugin" 2>"$rig_dir/log") || { echo "FAIL $name: exit status $?"; status=1; return; }
    if [ "$actual" != "$expected" ] || [ "$(grep -v XDG_RUNTIME_DIR "$rig_dir/log")" != "$expected_log" ]; then
        echo "FAIL $name"
        diff <(echo "$expected") <(echo "$actual") || true
        diff <(echo "$expected_log") <(grep -v XDG_RUNTIME_DIR "$rig_dir/log") || true
        status=1
    fi
}

# No PC/SC service at all (never the system's): the probe answers SCARD_E_NO_SERVICE as a signed value.
export PCSCLITE_CSOCK_NAME="$rig_dir/no-such-socket"
printf '%s\n' '{"method":"PollNFC","args":{"timeout":20000}}' '{"method":"CancelNFC"}' '{"method":"FinishNFC"}' |
    expect "poll without a service" \
        "$(printf '%s\n' '{"reply":-2146435043}' '{"reply":0}' '{"reply":0}')" \
        "$(entries PollNFC "PollNFC end" ret CancelNFC fINISHNFC)"

eval "$("$rig" up --readers 2 --devices 1 --sim "$sim" --dir "$rig_dir" --watch $$)"

verify_request=$(printf '{"method":"VerifyPIN","args":{"pin":"%s"}}' "$VIREL_CARD_PIN")
printf '%s\n' '{"method":"Init"}' '{"method":"Connect","args":{}}' '{"method":"PollNFC","args":{}}' "$verify_request" |
    expect "connect with one device" "$(printf '%s\n' '{"reply":0}' '{"reply":0}' '{"reply":0}' '{"reply":0}')" \
        "$(entries Init Connect "Connect end: 0" PollNFC "PollNFC end" ret)"

"$rig" remove 1 --dir "$rig_dir"
echo '{"method":"Connect","args":{}}' | expect "connect with no device" '{"reply":123}' "$(entries Connect "Connect end: 123")"

exit $status
