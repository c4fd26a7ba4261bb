#!/usr/bin/env bash
# Unpacks the test models of assimp's Debian source (test/models: meshes of every format assimp
# reads, damaged ones among them) into the cache folder ($TAVRIX_CACHE, by default
# ~/.cache/tavrix), where the mesh loader's models test finds them; prints the folder. The
# source is fetched once, into the same place tools/build-libpng-mingw.sh keeps its sources.
# Usage: tools/assimp-test-models.sh   (needs apt-get source, through tools/debian-source.sh)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
models=$cache/assimp-test-models
if [ -d "$models/OBJ" ]; then
  echo "$models"
  exit 0
fi

. "$repo/tools/debian-source.sh"
find_orig() { ls "$cache/sources"/assimp_5.2.5*.orig.tar.* 2>/dev/null | sort -V | tail -n 1; }
[ -n "$(find_orig)" ] || fetch_debian_source assimp
orig=$(find_orig)
if [ -z "$orig" ]; then
  echo "assimp-test-models: Debian's source of assimp 5.2.5 was not found" >&2
  exit 1
fi

work=$(mktemp -d "$cache/assimp-test-models.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$orig" -C "$work" --strip-components=3 --wildcards '*/test/models/*'
mv "$work" "$models"
trap - EXIT
echo "$models"
