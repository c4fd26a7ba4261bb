#!/usr/bin/env bash
# Builds the image loaders' fuzzer with clang (ASan, UBSan, libFuzzer) and runs it for ten
# minutes (FUZZ_SECONDS) on the image corpus and the inputs found before. Inputs that crash,
# leak, break a loader's promise or run out of time or memory are copied into
# tests/data/fuzz-found/ (as .jpg, .png or .bmp, the way the fuzzer named them), where the
# corpus tests load them too; exits non-zero when it found any. Slow inputs (over 10 s) are only
# listed: an image near the size limit takes that long under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIX_FUZZ=ON -DTAVRIX_SANITIZE=ON -DTAVRIX_BUILD_TESTS=OFF -DTAVRIX_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target texture_fuzzer -j"$(nproc)"

work=$build/fuzz-work
mkdir -p "$work/corpus" "$work/artifacts" tests/data/fuzz-found
rm -f "$work/artifacts"/*

status=0
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
"$build/fuzz/texture_fuzzer" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=6144 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" tests/data/images/bmp tests/data/images/jpeg tests/data/images/png \
  tests/data/fuzz-found || status=$?

found=0
for input in "$work/artifacts"/*; do
  [ -e "$input" ] || continue
  case $(basename "$input") in slow-unit-*) echo "slow: $input"; continue ;; esac
  case $(head -c 2 "$input" | od -An -tx1 | tr -d ' ') in
    ffd8) ext=jpg ;;
    8950) ext=png ;;
    *) ext=bmp ;;
  esac
  cp "$input" "tests/data/fuzz-found/$(basename "$input").$ext"
  found=$((found + 1))
done
echo "fuzz: $found input(s) found; libFuzzer exit status $status"
[ "$found" -eq 0 ] && [ "$status" -eq 0 ]
