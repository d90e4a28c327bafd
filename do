#!/usr/bin/env bash
# One entry point for people and CI:
#   ./do run    set up the machine, build what the unit runs, and run the main job
#   ./do test   set up the machine, build everything, and run every test
#   ./do setup  only install packages, configure and build everything
#   ./do bench  build without sanitizers (build-release) and run every benchmark
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${HU_BUILD_DIR:-$top/build}"
jobs="${HU_JOBS:-$(nproc 2>/dev/null || echo 2)}"

log() { printf '[do] %s\n' "$*" >&2; }

install_packages() {
  local want=() missing=() pkg
  while read -r pkg; do
    [ -n "$pkg" ] && want+=("$pkg")
  done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$top"/setup/apt/*.txt | sort -u)
  for pkg in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# One configuration and one build folder for both commands; a target ("unit":
# the programs and tools the run starts) builds only that, none builds all.
configure_and_build() {
  if [ ! -f "$build/build.ninja" ]; then
    log "configuring $build"
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" -j "$jobs" ${1:+--target "$1"}
}

setup() {
  install_packages
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Paths relative to the checkout, so clones and worktrees share the cache.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  configure_and_build "${1:-}"
  install_default_root
}

# The default device root gets the default skin (the pictures every screen draws)
# and its program table.
install_default_root() {
  if [ -x "$build/tools/skingen/skingen" ]; then
    "$build/tools/skingen/skingen" >&2 || { log "the default skin could not be installed"; return 1; }
  fi
  # The program table maps the suite's device program paths to what is built.
  if [ -x "$build/tools/programtable/programtable" ]; then
    "$build/tools/programtable/programtable" "$build" "$top/setup/programs.txt" >&2 ||
      { log "the program table could not be filled"; return 1; }
  fi
  # The unit's start-up program, which a reset of the board starts again.
  local root="${OMNIDECK_ROOT:-${HOME:-/tmp}/.local/share/omnideck/root}"
  mkdir -p "$root/platform/board"
  printf '%s\n' '\ResidentFlash\System\Omnideck.exe' > "$root/platform/board/startup.txt"
}

# The ten slowest tests and how many were skipped, from ctest's own lines
# ("  3/812 Test  #41: Name ....   Passed   12.34 sec"); then ctest's closing
# line again, last, for whoever reads the run's end.
test_summary() {
  local out="$1"
  printf '\n[do] the ten slowest tests:\n'
  sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: +([^ ]+) .*[ *]([A-Za-z]+) +([0-9.]+) sec$/\3 \2 \1/p' "$out" |
    sort -rn | awk 'NR <= 10 { printf "[do] %9.2f s  %-8s %s\n", $1, $2, $3 }'  # awk reads it all: no SIGPIPE under pipefail
  local skipped
  skipped="$(grep -cE '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .*Skipped +[0-9.]+ sec$' "$out" || true)"
  printf '[do] %s tests skipped\n' "$skipped"
  grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -1 || true
}

run_tests() {
  setup
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  local rc=0 out="$build/Testing/do-test.log"
  mkdir -p "$build/Testing"
  # pipefail: the pipe's status is ctest's.
  (cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 300) 2>&1 | tee "$out" || rc=$?
  if [ -x "$top/fuzz/run-short" ]; then
    "$top/fuzz/run-short" "$build" || rc=$?
  fi
  test_summary "$out"
  return $rc
}

# Benchmarks measure a build without sanitizers, next to the test build and
# sharing its compiler cache.
run_bench() {
  install_packages
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  local release="${HU_RELEASE_DIR:-$top/build-release}"
  if [ ! -f "$release/build.ninja" ]; then
    log "configuring $release"
    CC=clang CXX=clang++ cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DHU_SANITIZE=OFF -DHU_FUZZ=OFF
  fi
  cmake --build "$release" -j "$jobs" --target bench_all
  "$top/bench/run-all" "$release" "$@"
}

run_main() {
  setup unit
  "$top/tools/run-main" "$build" "$@"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  setup) setup ;;
  test) run_tests ;;
  run) run_main "$@" ;;
  bench) run_bench "$@" ;;
  *) echo "usage: ./do run|test|setup|bench" >&2; exit 2 ;;
esac
