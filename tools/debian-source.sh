# Sourced by the scripts that build a library for MinGW-w64 from Debian's source package:
# as_root, fetch_debian_source, which downloads a source package into the cache, and debian_dsc,
# which finds its description there.
# Needs: cache (the cache folder).

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get source needs a deb-src entry; a fresh machine has the binary ones only. The new entry
# names the same archive, suites and key as the main one.
has_deb_src() {
  grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
    grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

# fetch_debian_source PACKAGE [PINNED]: downloads PACKAGE's source (the version PINNED, as
# "name=version", when the archive still has it) into $cache/sources, once.
fetch_debian_source() {
  if ! has_deb_src; then
    echo "Adding a deb-src entry for Debian's sources" >&2
    as_root tee /etc/apt/sources.list.d/tavrix-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    as_root apt-get update -qq
  fi
  mkdir -p "$cache/sources"
  if ! (cd "$cache/sources" && apt-get source --download-only -qq "${2:-$1}" >&2); then
    # The index may still lack the source package (a new entry, or an index from before it).
    as_root apt-get update -qq
    (cd "$cache/sources" && apt-get source --download-only -qq "$1" >&2)
  fi
}

# debian_dsc PACKAGE FILES WHAT: the newest of $cache/sources/FILES (a pattern of .dsc names),
# PACKAGE's source fetched first when none is there; fails saying that WHAT was not found.
debian_dsc() {
  local found
  found=$(ls "$cache/sources"/$2 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$found" ]; then
    fetch_debian_source "$1"
    found=$(ls "$cache/sources"/$2 2>/dev/null | sort -V | tail -n 1)
  fi
  if [ -z "$found" ]; then
    echo "Debian's source of $3 was not found" >&2
    return 1
  fi
  echo "$found"
}
