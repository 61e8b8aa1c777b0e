#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of ours says its licence in its first lines, so a file copied out of the tree still carries it.
#   licence_lines_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# The files of ours are the tracked ones; a tree without its history has nothing to tell them apart by.
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
missing=0
while IFS= read -r -d '' file; do
  case "$file" in
    */corpus/*) continue ;;
    *.cpp | *.h | *.c | *.sh | *.py | *.cmake | *.cmake.in | *.supp | */CMakeLists.txt | CMakeLists.txt) ;;
    fuzz/run | tools/check-format | tools/pcsc-rig | tools/virtual-card-secrets | run.sh | test.sh) ;;
    *) continue ;;
  esac
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no licence line: $file"
    missing=1
  fi
done < <(git ls-files -z)
exit $missing
