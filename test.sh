#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh           normal build and the ASan+UBSan build, all tests in both
#   ./test.sh --quick   normal build only
#   ./test.sh --asan    ASan+UBSan build only
set -euo pipefail
cd "$(dirname "$0")"
source tools/common.sh

configs=(normal asan)
case "${1:-}" in
  --quick) configs=(normal) ;;
  --asan) configs=(asan) ;;
  "") ;;
  *) echo "usage: $0 [--quick|--asan]" >&2; exit 2 ;;
esac

virel_install_packages
echo "== format check"
tools/check-format

status=0
for config in "${configs[@]}"; do
  dir=build
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREL_BUILD_BENCH=ON)
  if [ "$config" = asan ]; then
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DVIREL_SANITIZE=ON)
  fi
  echo "== $config: configure and build ($dir)"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  echo "== $config: tests"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export QT_QPA_PLATFORM=offscreen
  # Most tests wait on a virtual device or a daemon rather than compute: twice as many as cores keep them busy.
  if ! ctest --test-dir "$dir" --output-on-failure -j "$((2 * $(nproc)))" --timeout 600; then
    status=1
  fi
done
exit $status
