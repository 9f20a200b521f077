#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (any undefined behaviour stops the run), then runs each in turn for a
# given time and prints the executions per harness.
#   scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]     (default 60 s; all harnesses)
#   scripts/fuzz.sh --list                                 (the harnesses, then stops)
# A harness is a file tests/fuzz/NAME_fuzz.cpp; NAME is what the command line takes.
# Environment: FUZZ_MAX_LEN (default 4096) bounds the inputs the fuzzer makes (longer committed
# seeds are cut); FUZZ_JOBS (default 1) the compile jobs; FUZZ_TIMEOUT (default 10) the seconds one
# input may take before it counts as a finding. Build and runs are niced: the machine may be shared.
# Inputs found while fuzzing are kept in build/fuzz/corpus/<harness>; crashes, time-outs and
# out-of-memory inputs are written to build/fuzz/findings/<harness>. The committed seeds
# (tests/fuzz/corpus) are read, never written; the tests replay them.
set -euo pipefail
cd "$(dirname "$0")/.."

all=()
for f in tests/fuzz/*_fuzz.cpp; do
  f=${f##*/}
  all+=("${f%_fuzz.cpp}")
done
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi

seconds=${1:-60}
case $seconds in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS_PER_HARNESS must be a whole number of seconds, not '$seconds'" >&2; exit 2 ;;
esac
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=("${all[@]}")
for h in "${harnesses[@]}"; do
  [ -f "tests/fuzz/${h}_fuzz.cpp" ] || { echo "fuzz.sh: no harness '$h' (scripts/fuzz.sh --list)" >&2; exit 2; }
done

# clang and its sanitizer and libFuzzer runtimes, besides the packages the core builds with.
mapfile -t packages < <(grep -v -E '^\s*(#|$)' scripts/packages.txt)
bash scripts/install-packages.sh "${packages[@]}" clang libclang-rt-14-dev

build=build/fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DZOLT_BUILD_FUZZERS=ON -DZOLT_BUILD_PYTHON=OFF -DZOLT_BUILD_APPS=OFF -DZOLT_BUILD_TESTS=OFF >/dev/null
nice -n 10 cmake --build "$build" -j "${FUZZ_JOBS:-1}" --target "${harnesses[@]/#/fuzz_}"

# One thread for the worker pools: the machine is shared and the inputs are small. A report of
# undefined behaviour carries its stack.
export ZOLT_NUM_THREADS=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
summary=()
status=0
for h in "${harnesses[@]}"; do
  corpus="$build/corpus/$h"
  findings="$build/findings/$h"
  mkdir -p "$corpus" "$findings"
  log="$build/$h.log"
  echo "=== $h: ${seconds} s"
  if nice -n 10 "$build/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 -timeout="${FUZZ_TIMEOUT:-10}" \
       -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-4096}" -artifact_prefix="$findings/" \
       "$corpus" "tests/fuzz/corpus/$h" >"$log" 2>&1; then
    result="nothing found"
  else
    result="FINDING (see $log and $findings)"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  summary+=("$(printf '%-12s %12s executions   %s' "$h" "$runs" "$result")")
done
echo
printf '%s\n' "${summary[@]}"
exit $status
