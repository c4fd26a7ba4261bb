#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for the tests, builds, and runs every test (unit,
# installed-package and end-to-end) under a private Xvfb with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=ON -DTAVRIX_BUILD_BENCH=ON
cmake --build build -j"$(nproc)"
tools/with-xvfb.sh ctest --test-dir build --output-on-failure --timeout 300
