#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 16, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from its committed seed corpus.
#   scripts/fuzz.sh                      every target for 30 s: the smoke run of CI
#   scripts/fuzz.sh 3600                 every target for an hour
#   scripts/fuzz.sh 600 renderer_fuzz    the named targets only
# New inputs collect in build-fuzz/corpus/<target>/ (the committed seeds stay
# as they are); a crash leaves its input in build-fuzz/artifacts/ and fails
# the run. Installs clang 16 and its compiler runtime when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))

# The compiler and libFuzzer, only when fuzzing.
scripts/deps.sh clang-16 libclang-rt-16-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
for target in "${targets[@]}"; do
  work=build-fuzz/corpus/$target
  mkdir -p "$work" build-fuzz/artifacts
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix=build-fuzz/artifacts/"$target"-)
  [ -f fuzz/"$target".dict ] && options+=(-dict=fuzz/"$target".dict)
  log=build-fuzz/$target.log
  echo "== $target: $seconds s" >&2
  status=0
  build-fuzz/fuzz/"$target" "${options[@]}" "$work" fuzz/corpus/"$target" >"$log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" >&2 || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "$target failed (status $status): the input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
done
