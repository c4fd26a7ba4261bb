#!/usr/bin/env bash
# Builds the Windows version with MinGW-w64 (build-mingw, the examples with it) and runs its
# tests under Wine on a private Xvfb with openbox. Installs what is missing first; the Wine
# prefix, libjpeg-turbo, libpng, assimp and Dear ImGui for MinGW are made once per machine (in
# ~/.cache, see tools/build-libjpeg-mingw.sh, tools/build-libpng-mingw.sh,
# tools/build-assimp-mingw.sh and tools/build-imgui-mingw.sh).
# Usage: tools/run-windows-tests.sh [ctest arguments...]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
build=build-mingw

tools/install-deps.sh windows
jpeg=$(tools/build-libjpeg-mingw.sh)
png=$(tools/build-libpng-mingw.sh)
assimp=$(tools/build-assimp-mingw.sh)
imgui=$(tools/build-imgui-mingw.sh)

export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/tavrix-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=} # no Mono or Gecko prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # A crashing program must end, not wait for a click on Wine's crash dialog.
  if ! timeout 300 tools/with-xvfb.sh --no-wm sh -c '
      wineboot --init </dev/null >/dev/null 2>&1
      wine reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1
      wineserver --wait'; then
    rm -rf "$WINEPREFIX"
    echo "run-windows-tests: the Wine prefix could not be made" >&2
    exit 1
  fi
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$jpeg;$png;$assimp;$imgui" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=ON \
  -DTAVRIX_BUILD_EXAMPLES=ON
cmake --build "$build" -j "$(nproc)"

# Wine's services run for the whole test run, started on the test display: started by a test,
# they would keep its output pipes open and CTest would wait for them.
tools/with-xvfb.sh bash -c '
  wineserver --kill 2>/dev/null || true
  trap "wineserver --kill 2>/dev/null || true" EXIT
  wineserver --persistent
  wine wineboot </dev/null >/dev/null 2>&1
  status=0
  ctest --test-dir "$0" --output-on-failure --timeout 300 "$@" </dev/null || status=$?
  exit "$status"
' "$build" "$@"
