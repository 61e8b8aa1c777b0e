#!/usr/bin/env bash
# keyapp's folders depend one way: app -> features -> card_utils -> reader_connection -> base, and features -> widgets,
# platform -> base. Fails, naming each one, on an include that points the other way or from one feature into another.
set -euo pipefail
cd "$1/keyapp"

may_include() {
  case $1 in
    base) echo "base" ;;
    reader_connection) echo "reader_connection base hostkit" ;;
    card_utils) echo "card_utils reader_connection base hostkit" ;;
    copy_text) echo "copy_text hostkit" ;;
    parse_enc_file) echo "parse_enc_file" ;;
    widgets) echo "widgets base" ;;
    platform) echo "platform widgets base" ;;
    app) echo "app platform widgets base card_utils reader_connection copy_text parse_enc_file hostkit $features" ;;
    *) echo "$1 widgets base card_utils reader_connection copy_text parse_enc_file hostkit" ;;  # a feature
  esac
}

shared=" app base card_utils reader_connection copy_text parse_enc_file widgets platform "
features=""
for dir in */; do
  dir=${dir%/}
  [[ $shared == *" $dir "* ]] || features+=" $dir"
done

status=0
while IFS=: read -r file _ target; do
  [[ $file == */* ]] || continue  # main.cpp puts the application together
  folder=${file%%/*}
  included=${target%%/*}
  allowed=" $(may_include "$folder") "
  if [[ $allowed != *" $included "* ]]; then
    echo "$file includes $target: $folder may not depend on $included" >&2
    status=1
  fi
done < <(grep -rnoE '^#include "[a-z_]+/[^"]+"' --include='*.h' --include='*.cpp' . |
  sed -E 's|^\./||; s|#include "([^"]+)"|\1|')
[ -d main_page ] || { echo "no feature folders found under $PWD" >&2; exit 1; }
exit $status
