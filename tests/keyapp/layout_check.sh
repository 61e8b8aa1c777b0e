#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# keyapp's folders depend one way: app -> features -> card_utils -> reader_connection -> base, and features -> widgets,
# platform -> base. Fails, naming each one, on an include that points the other way or from one feature into another,
# and on any cycle between folders, so that widening a rule cannot let one in.
set -euo pipefail
cd "$1/keyapp"
[ -d main_page ] || { echo "no feature folders found under $PWD" >&2; exit 1; }

folders=(*/)
grep -rnoE '^#include "[a-z_]+/[^"]+"' --include='*.h' --include='*.cpp' . | awk -v folders="${folders[*]}" '
BEGIN {
  # What each shared folder may include besides itself; any other folder of keyapp is a feature, which "feature"
  # covers, and app may include every feature.
  rule["base"] = ""
  rule["reader_connection"] = "base hostkit"
  rule["card_utils"] = "base reader_connection hostkit"
  rule["copy_text"] = "hostkit"
  rule["parse_enc_file"] = ""
  rule["widgets"] = "base"
  rule["platform"] = "widgets base"
  rule["app"] = "platform widgets base card_utils reader_connection copy_text parse_enc_file hostkit"
  rule["feature"] = "widgets base card_utils reader_connection copy_text parse_enc_file hostkit"
  count = split(folders, names, " ")
  for (i = 1; i <= count; ++i) {
    sub(/\/$/, "", names[i])
    if (!(names[i] in rule)) feature[names[i]] = 1
  }
  for (folder in rule) {
    count = split(rule[folder], names, " ")
    for (i = 1; i <= count; ++i) allowed[folder, names[i]] = 1
  }
  status = 0
}
{
  # ./<folder>/<file>:<line>:#include "<included>/<file>"
  file = substr($0, 3, index($0, ":") - 3)
  if (file !~ /\//) next  # main.cpp puts the application together
  folder = substr(file, 1, index(file, "/") - 1)
  target = $0
  sub(/^[^"]*"/, "", target)
  sub(/"$/, "", target)
  included = substr(target, 1, index(target, "/") - 1)
  if (folder == included) next
  edge[folder, included] = 1
  kind = folder in rule ? folder : "feature"
  if ((kind, included) in allowed || (folder == "app" && included in feature)) next
  printf "%s includes %s: %s may not depend on %s\n", file, target, folder, included > "/dev/stderr"
  status = 1
}
# Depth-first search over the folders; a folder met again while still on the path closes a cycle.
function visit(folder, depth,    pair, parts, next_folder, cycle, i) {
  state[folder] = "open"
  path[depth] = folder
  for (pair in edge) {
    split(pair, parts, SUBSEP)
    if (parts[1] != folder) continue
    next_folder = parts[2]
    if (state[next_folder] == "open") {
      cycle = next_folder
      for (i = depth; path[i] != next_folder; --i) cycle = path[i] " -> " cycle
      printf "cycle between folders: %s -> %s\n", next_folder, cycle > "/dev/stderr"
      status = 1
    } else if (state[next_folder] == "") {
      visit(next_folder, depth + 1)
    }
  }
  state[folder] = "done"
}
END {
  for (pair in edge) {
    split(pair, parts, SUBSEP)
    if (state[parts[1]] == "") visit(parts[1], 1)
  }
  exit status
}'
