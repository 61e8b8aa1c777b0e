# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the shell tests, which wait for what they can observe instead of for a fixed time.

# wait_until SECONDS COMMAND [ARGUMENT...]
# Runs COMMAND again and again until it succeeds. The deadline is generous and passes only when something is truly
# broken: then this tells what it waited for and returns 1, for the caller's own message (wait_until ... || fail ...).
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "waited $seconds s in vain for: $*" >&2
      return 1
    fi
    sleep 0.05
  done
}
