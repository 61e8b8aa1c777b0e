#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives virel-channel with the test plug-ins: one request line in, one reply line out, for every value mapping
# and every kind of failure. Usage: virel_channel_test.sh VIREL_CHANNEL TEST_PLUGIN TEST_GUI_PLUGIN
set -euo pipefail
console=$1 plugin=$2 gui_plugin=$3
status=0

expect_output() {  # name, expected stdout, console arguments... (stdin: request lines)
    local name=$1 expected=$2
    shift 2
    local actual
    actual=$("$console" "$@" 2>/dev/null) || { echo "FAIL $name: exit status $?"; status=1; return; }
    if [ "$actual" != "$expected" ]; then
        echo "FAIL $name"
        diff <(echo "$expected") <(echo "$actual") || true
        status=1
    fi
}

echo '{"method":"echo","args":{"a":[1,{"$bytes":"00ff"}]}}' |
    expect_output "echo of the README example" '{"reply":{"a":[1,{"$bytes":"00FF"}]}}' --plugin "$plugin"

requests=(
    '{"method":"echo","args":[-2147483648,2147483647,2147483648,-9223372036854775808,9223372036854775807]}'
    '{"method":"echo","args":[{"$int64":5},{"$int64":-9223372036854775808},1.5,2.0,{"$double":3},-0.0,1e300]}'
    '{"method":"echo","args":[{"$double":"NaN"},{"$double":"-Infinity"},{"$bytes":""},{"$bytes":"aBcD"}]}'
    '{"method":"echo","args":{"text":"Ключ \"q\"\\ \n\u0001","none":null,"yes":true,"list":[],"map":{}}}'
    '{"method":"echo"}'
    'this is not JSON'
    '{"method":"echo","args":9223372036854775808}'
    '{"method":"echo","args":01}'
    '{"method":"echo","args":{"$bytes":"abc"}}'
    '{"method":"echo","args":{"$int64":1.5}}'
    '["method","echo"]'
    '{"args":1}'
    '{"method":"echo","arguments":1}'
    '{"method":"error","args":{"why":"test"}}'
    '{"method":"noSuchMethod"}'
    '{"channel":"elsewhere","method":"echo"}'
    '{"channel":"hostkit_test","method":"hold","args":{}}'
    '{"method":"echo","args":{"a":{"b":1},"a":5}}'
    '{"method":"echo","args":{"k":1,"\u006b":2}}'
    '{"method":"echo","args":[{"k":1},{"k":2}]}'
    $'{"method":"echo","args":"a\tb"}'
    '{"method":"echo","args":{"a":{5:{"b":1},5:2}}}'
)
expected=(
    '{"reply":[-2147483648,2147483647,{"$int64":2147483648},{"$int64":-9223372036854775808},{"$int64":9223372036854775807}]}'
    '{"reply":[{"$int64":5},{"$int64":-9223372036854775808},1.5,2.0,3.0,-0.0,1e+300]}'
    '{"reply":[{"$double":"NaN"},{"$double":"-Infinity"},{"$bytes":""},{"$bytes":"ABCD"}]}'
    '{"reply":{"list":[],"map":{},"none":null,"text":"Ключ \"q\"\\ \n\u0001","yes":true}}'
    '{"reply":null}'
    '{"error":{"code":"bad_request","message":"bad JSON: illegal value"}}'
    '{"error":{"code":"bad_request","message":"integer out of 64-bit range: 9223372036854775808"}}'
    '{"error":{"code":"bad_request","message":"bad JSON: bad number 01"}}'
    '{"error":{"code":"bad_request","message":"$bytes needs a string of hexadecimal digit pairs"}}'
    '{"error":{"code":"bad_request","message":"$int64 needs an integer, not 1.5"}}'
    '{"error":{"code":"bad_request","message":"a request is a JSON object"}}'
    '{"error":{"code":"bad_request","message":"\"method\" must be given as a string"}}'
    '{"error":{"code":"bad_request","message":"unknown request key arguments (known: channel, method, args)"}}'
    '{"error":{"code":"test_error","message":"the test plug-in failed on purpose","details":{"why":"test"}}}'
    '{"error":{"code":"not_implemented","message":"noSuchMethod is not implemented on channel hostkit_test"}}'
    '{"error":{"code":"no_handler","message":"no handler on channel elsewhere"}}'
    '{"reply":{"overlapped":false}}'
    '{"error":{"code":"bad_request","message":"bad JSON: duplicate key a"}}'
    '{"error":{"code":"bad_request","message":"bad JSON: duplicate key k"}}'
    '{"reply":[{"k":1},{"k":2}]}'
    '{"error":{"code":"bad_request","message":"bad JSON: control character in a string"}}'
    '{"error":{"code":"bad_request","message":"bad JSON: a key must be a string, not 5"}}'
)
printf '%s\n' "${requests[@]}" | expect_output "value mapping and failures" "$(printf '%s\n' "${expected[@]}")" \
    --plugin "$plugin"

printf '%s\n' '{"method":"echo"}' '{"channel":"hostkit_test_gui","method":"onGuiThread"}' |
    expect_output "GUI channel with two plug-ins" "$(printf '%s\n' \
        '{"error":{"code":"bad_request","message":"name the \"channel\": 2 channels are registered (hostkit_test, hostkit_test_gui)"}}' \
        '{"reply":true}')" --plugin "$plugin" --plugin "$gui_plugin"

if error=$("$console" --plugin /nonexistent/libmissing.so </dev/null 2>&1); then
    echo "FAIL a missing plug-in must fail the start"
    status=1
elif [[ $error != *"/nonexistent/libmissing.so"* ]]; then
    echo "FAIL the start error must name the file: $error"
    status=1
fi

exit $status
