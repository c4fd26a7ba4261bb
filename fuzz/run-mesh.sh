#!/usr/bin/env bash
# Builds the mesh readers' fuzzers with clang (libFuzzer, ASan and UBSan) over an assimp built for
# them from Debian's source with the same sanitizers and the fuzzer's coverage (once, in the build
# folder, build-fuzz-mesh unless FUZZ_BUILD_DIR names one; tools/assimp-source.sh), and runs the
# named targets at once, each for FUZZ_SECONDS (default 180) in a process of its own, seeded with
# assimp's test models. Targets: mesh_fuzzer (LoadMeshFile; what it finds is copied into
# tests/data/fuzz-found/mesh/), and the library comparison's assimp_obj_fuzzer,
# assimp_gltf_fuzzer, assimp_glb_fuzzer, tinyobj_fuzzer and tinygltf_fuzzer (fuzz/library; their
# findings stay in the build folder; tinygltf's needs nlohmann-json3-dev). Prints each target's
# distinct faults; exits non-zero when any target found something. FUZZ_NO_SANITIZE names checks
# to leave out of the whole build (as -fno-sanitize takes them, e.g. pointer-overflow), to look
# past a finding already known; give such a build a folder of its own.
# Usage: fuzz/run-mesh.sh TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz-mesh}
seconds=${FUZZ_SECONDS:-180}
# The same sanitizers for assimp and for our code, given here rather than by TAVRIX_SANITIZE,
# whose options would come after a -fno-sanitize and undo it.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
flags="$flags${FUZZ_NO_SANITIZE:+ -fno-sanitize=$FUZZ_NO_SANITIZE} -fno-omit-frame-pointer"
[ $# -gt 0 ] || { sed -n '2,13p' "$0" >&2; exit 2; }

. tools/assimp-source.sh
assimp=$build/assimp
models=$build/assimp-src/test/models
if [ ! -f "$assimp/lib/libassimp.a" ]; then
  rm -rf "$build/assimp-src" "$build/assimp-build"
  mkdir -p "$build"
  unpack_assimp_source "$build/assimp-src"
  CC=clang CXX=clang++ cmake -S "$build/assimp-src" -B "$build/assimp-build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$assimp" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -I/usr/include/utf8cpp" \
    "${assimp_options[@]}" >/dev/null
  cmake --build "$build/assimp-build" -j4 >/dev/null
  cmake --install "$build/assimp-build" >/dev/null
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIX_FUZZ=ON -DTAVRIX_SANITIZE=OFF -DTAVRIX_BUILD_TESTS=OFF -DTAVRIX_BUILD_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$assimp" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "$@" -j4

# Each target in a process of its own, all at once; crashes, timeouts and running out of memory
# end a run of libFuzzer's fork mode, not the whole time, so that one finding hides no other.
fuzz_one() {
  local target=$1 seeds work
  case $target in
    *obj*) seeds=("$models/OBJ") ;;
    *gl*) seeds=("$models/glTF2") ;;
    *) seeds=("$models/OBJ" "$models/PLY" "$models/STL" "$models/glTF2") ;;
  esac
  work=$build/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  # The seed folders' files side by side: libFuzzer reads the folders given, not their subfolders.
  find "${seeds[@]}" -type f -size -1M -exec cp -n {} "$work/corpus/" \;
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || true
}
for target in "$@"; do
  fuzz_one "$target" &
done
wait

status=0
for target in "$@"; do
  work=$build/fuzz-work/$target
  found=$(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  echo "$target: $found input(s) found in $(grep -oE 'time: [0-9]+s' "$work/log" | tail -n 1)," \
    "$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#') runs; log in $work/log"
  # The distinct faults, by the place the sanitizer names, each input run once more alone.
  for input in "$work/artifacts"/*; do
    [ -e "$input" ] || continue
    { UBSAN_OPTIONS=halt_on_error=1 "$build/fuzz/$target" -timeout=30 -rss_limit_mb=2048 \
      "$input" 2>&1 || true; } | grep -m 1 -E '^SUMMARY: |^==[0-9]+== ERROR: libFuzzer' ||
      echo "(not repeated: $(basename "$input"))"
  done | sed -E 's/^==[0-9]+== //' | sort | uniq -c | sed 's/^/  /'
  if [ "$target" = mesh_fuzzer ]; then
    mkdir -p tests/data/fuzz-found/mesh
    find "$work/artifacts" -type f ! -name 'slow-unit-*' -exec cp {} tests/data/fuzz-found/mesh/ \;
  fi
  [ "$found" -eq 0 ] || status=1
done
exit "$status"
