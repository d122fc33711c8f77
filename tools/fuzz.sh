#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one
# (the bundle reader, the content list parser, the scene and template
# loader, the host's lines, the model reader, the image decoder, the replay
# reader) from a generated starting corpus, sharing the
# time given among them; a crash fails the script and leaves the input that
# caused it in build-fuzz/fuzz-crashes/.
#   tools/fuzz.sh [SECONDS]     (all targets together; default 60, or $FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
build=build-fuzz
# Each name N has a target fuzz_N and may have fuzz_N_seeds, which writes
# the starting corpus into the folder it is given.
targets=(bundle_reader content_list scene_loader host_text model_reader image_decoder replay_parser)
each=$((seconds / ${#targets[@]}))
if [ "$each" -lt 1 ]; then each=1; fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTWINFORM_FUZZ=ON \
  -DTWINFORM_TESTS=OFF -DTWINFORM_BENCH=OFF >/dev/null
# Listed once and searched afterwards: grep -q on a pipe would cut ninja
# short, and under pipefail that would read as "no seeds".
known="$(ninja -C "$build" -t targets all)"
build_targets=()
for t in "${targets[@]}"; do
  build_targets+=("fuzz_$t")
  if grep -q "^fuzz_${t}_seeds:" <<<"$known"; then build_targets+=("fuzz_${t}_seeds"); fi
done
ninja -C "$build" -j "${FUZZ_JOBS:-4}" "${build_targets[@]}"

mkdir -p "$build/fuzz-crashes"
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$corpus"
  if [ -x "$build/fuzz/fuzz_${t}_seeds" ]; then
    "$build/fuzz/fuzz_${t}_seeds" "$corpus"
  fi
  echo "fuzz: $t for ${each}s" >&2
  "$build/fuzz/fuzz_$t" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$t-" "$corpus"
done
