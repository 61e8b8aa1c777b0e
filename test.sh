#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test.
#   ./test.sh           the release build (build/: the product as it ships, and the benchmarks) and the
#                       AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) that runs every test
#   ./test.sh --quick   the sanitizer build and its tests only
set -euo pipefail
cd "$(dirname "$0")"
source tools/common.sh

release=1
case "${1:-}" in
  --quick) release=0 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

virel_install_packages
echo "== format check"
tools/check-format

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Precompiled headers are cached only when ccache may ignore the macros and times they carry; paths under this
  # folder are hashed relative to it, so another clone finds the same entries.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR=$PWD
fi

export QT_QPA_PLATFORM=offscreen
# Every test runs in the sanitizer build; the release build is compiled for its own warnings, for run.sh and for the
# benchmarks, which the tests never time, and runs the command line's shell tests on the programs as they ship.
if [ $release -eq 1 ]; then
  echo "== release: configure and build (build)"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREL_BUILD_TESTS=OFF -DVIREL_BUILD_BENCH=ON \
    -DVIREL_BUILD_COMMAND_TESTS=ON -DVIREL_WERROR=ON "${launcher[@]}" >/dev/null
  cmake --build build -j "$(nproc)"
  echo "== release: command-line tests"
  ctest --test-dir build --output-on-failure -j "$((2 * $(nproc)))" --timeout 1500
fi

echo "== sanitizers: configure and build (build-asan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIREL_SANITIZE=ON -DVIREL_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$(nproc)"
echo "== sanitizers: tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# Most tests wait on a virtual device or a daemon rather than compute: twice as many as cores keep them busy. The
# timeout is a deadline for a hang, never reached by a loaded machine.
ctest --test-dir build-asan --output-on-failure -j "$((2 * $(nproc)))" --timeout 1500
