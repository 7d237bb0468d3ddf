#!/usr/bin/env bash
# Times one full TradingView chart scan (cold and warm) on pictures of screens other than the 1080p
# benchmark frame: a 2560x1440 window at device ratio 1 (small text on many pixels) and the same at
# ratio 2 (5120x2880), both drawn by the chart renderer from fixed seeds, beside the 1080p cases and
# the plain Tesseract peer of ChartScanBench.
#
#   scripts/bench-screens.sh [extra ChartScanBench arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/chartlab.sh
source "$root/scripts/lib/chartlab.sh"

"$root/scripts/setup.sh"
export OMP_THREAD_LIMIT=1
HALVEX_TARGETS=ChartScanBench "$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release \
  -DHALVEX_BUILD_TESTS=OFF >/dev/null
chartlab_prepare "$root"

pictures=$(mktemp -d "${TMPDIR:-/tmp}/halvex-screens.XXXXXX")
trap 'rm -rf "$pictures"' EXIT
for ratio in 1 2; do
  cat >"$pictures/styles.json" <<JSON
{ "platforms": { "tradingview": 1 }, "themes": { "dark": 1 }, "layouts": { "1": 1 },
  "viewports": [ { "width": 2560, "height": 1440, "dpr": [$ratio], "weight": 1 } ],
  "fontFamilies": { "Roboto": 1 }, "fontSizes": { "12": 1 }, "noPositionShare": 0 }
JSON
  (cd "$CHARTLAB" && node src/generate.mjs --count 1 --seed 4242 --prefix "screen-ratio$ratio" --out "$pictures" \
     --styles "$pictures/styles.json" >/dev/null)
done
(cd "$CHARTLAB" && node src/render.mjs "$pictures" --jobs 1 >/dev/null)
HALVEX_SCREEN_PICTURES="$pictures" taskset -c 1 "$root/build-bench/bench/ChartScanBench" "$@"
