#!/usr/bin/env bash
# Draws the wide evaluation corpus of chart pictures from seeds and scores the chart readers on it,
# per style dimension (theme, face, size, zoom, device ratio, picture, layout, divider, placement).
#
#   scripts/evaluate-reader.sh [--seeds "1801 1802 1803 1804"] [--per-seed 80] [--out DIR] [--keep]
#                              [--misses] [--text-only | --reading-only] [--auto] [--fixtures]
#
# The corpus goes to a temporary folder (removed afterwards unless --keep or --out is given); the
# same seeds always give the same pictures. --fixtures scores the committed fixtures instead.
# Takes about a second a picture on one core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/chartlab.sh
source "$root/scripts/lib/chartlab.sh"

seeds="1801 1802 1803 1804"
per_seed=80
out=
keep=0
fixtures=0
evaluation_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=$2; shift 2 ;;
    --per-seed) per_seed=$2; shift 2 ;;
    --out) out=$2; keep=1; shift 2 ;;
    --keep) keep=1; shift ;;
    --misses|--text-only|--reading-only|--auto) evaluation_args+=("$1"); shift ;;
    --fixtures) fixtures=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
# The OpenMP build of Tesseract is several times slower on two cores unless limited to one thread.
export OMP_THREAD_LIMIT=1
HALVEX_TARGETS=ChartReaderEvaluation "$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release \
  -DHALVEX_BUILD_TESTS=OFF >/dev/null

if [ "$fixtures" = 1 ]; then
  exec "$root/build-bench/bench/ChartReaderEvaluation" "$(chartlab_source_dir "$root")/fixtures" "${evaluation_args[@]}"
fi

chartlab_prepare "$root"
if [ -z "$out" ]; then
  out=$(mktemp -d "${TMPDIR:-/tmp}/halvex-wide-corpus.XXXXXX")
fi
if [ "$keep" = 0 ]; then
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
styles="$root/scripts/chartlab/wide-corpus.styles.json"
for seed in $seeds; do
  (cd "$CHARTLAB" && node src/generate.mjs --count "$per_seed" --seed "$seed" --prefix "w$seed" --out "$out" \
     --styles "$styles" >/dev/null)
done
(cd "$CHARTLAB" && node src/render.mjs "$out" --jobs 2 | tail -1)
echo "seeds: $seeds, $per_seed scenes each, styles: scripts/chartlab/wide-corpus.styles.json, corpus: $out"
"$root/build-bench/bench/ChartReaderEvaluation" "$out" "${evaluation_args[@]}"
