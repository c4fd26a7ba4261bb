#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for the tests, builds, and runs every test (unit,
# installed-package and end-to-end) under a private Xvfb with a window manager: first in the
# plain build (build/), then once more built with AddressSanitizer, UBSan and LeakSanitizer
# (build-asan/), where any report fails its test; last the Windows build (build-mingw/) with its
# tests under Wine (tools/run-windows-tests.sh). Fails when any run fails; each runs even when
# an earlier one failed, so one run shows all.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=ON -DTAVRIX_BUILD_BENCH=ON
cmake --build build -j"$(nproc)"
status=0
# Four tests at a time, also on 2 cores: those that open windows take turns on the display
# (their RESOURCE_LOCK), the others run beside them. The plain pass on 2 cores: 225 s one at a
# time, 184 s two, 164 s four. The Windows pass too (one wineserver serves them all): 57 s one
# at a time, 45 s four.
jobs=4
tools/with-xvfb.sh ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 || status=1

# The sanitizers' options and suppressions reach the tests through CTest (CMakeLists.txt).
# Benchmarks measure nothing useful under a sanitizer. The package tests (their own builds of
# the libraries) and the header pairs (compiling is the test) are the same in both builds: they
# ran in the plain one.
# The mesh loader reads assimp's own test models there (tools/assimp-test-models.sh, once).
models=$(tools/assimp-test-models.sh) ||
  echo "run-tests: assimp's test models could not be fetched: their test skips" >&2
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=ON \
  -DTAVRIX_BUILD_BENCH=OFF -DTAVRIX_SANITIZE=ON -DTAVRIX_BUILD_PACKAGE_TESTS=OFF \
  -DTAVRIX_BUILD_HEADER_TESTS=OFF ${models:+"-DTAVRIX_ASSIMP_MODELS=$models"}
cmake --build build-asan -j"$(nproc)"
tools/with-xvfb.sh ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 300 || status=1

tools/run-windows-tests.sh -j"$jobs" --timeout 300 || status=1
exit "$status"
