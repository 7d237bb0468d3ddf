#!/usr/bin/env bash
# Measures one recording: a private Xvfb (1920x1080), a window filling it, and the helper recording
# that window at 30 fps for 60 s into a temporary folder. Prints the final status's framesCaptured,
# framesDropped and measuredFps, the helper's CPU use over the recording (user + system time from
# /proc/<pid>/stat, as a share of one core) and the machine's core count.
#
#   scripts/measure-recording.sh [build-dir] [seconds] [fps] [window]
#
# window: "demo" (default) records the animated demo window; "chart" records the chart lab's
# TradingView lifecycle played in Chromium; "chart-watched" records the same with the chart watcher
# on (default configuration) and also prints its scan counts. Compare "chart" with "chart-watched"
# for what watching costs the recording.
#
# The build directory must hold a built HalvexMacHelper and halvex-demo-window (default: build).
# Everything started here is stopped by its pid when the script ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
fps=${3:-30}
window_kind=${4:-demo}
case "$window_kind" in demo|chart|chart-watched) ;; *) echo "window must be demo, chart or chart-watched" >&2; exit 2 ;; esac
helper="$build/helper/HalvexMacHelper"
demo="$build/tools/demo-window/halvex-demo-window"
for program in "$helper" "$demo"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= demo_pid= helper_pid= player_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in $helper_pid $player_pid $demo_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=lib/demo-display.sh
source "$root/scripts/lib/demo-display.sh"
# shellcheck source=lib/helper-answers.sh
source "$root/scripts/lib/helper-answers.sh"

if [ "$window_kind" = demo ]; then
  start_demo_display "$work" "$demo" "$fps"
else
  start_private_display
  # The lifecycle runs 74 s after a 5 s delay; the recording starts once the window is listed.
  "$root/scripts/chartlab-player.sh" --script tv-lifecycle --display "$DISPLAY" --window 1920x1080 --delay 5 \
    --out "$work/played.json" >"$work/player.log" 2>&1 &
  player_pid=$!
fi

mkfifo "$work/requests"
"$helper" <"$work/requests" >"$work/answers" 2>"$work/log" &
helper_pid=$!
exec 3>"$work/requests"
next_id=10

# Waits for the response with id $1 and prints it.
response() { helper_response "$work/answers" "$1"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$helper_pid/stat"; }

if [ "$window_kind" != demo ]; then
  for _ in $(seq 120); do
    next_id=$((next_id + 1))
    echo "{\"id\":\"$next_id\",\"command\":\"listSources\"}" >&3
    window=$(response "$next_id" | jq -r '.result.sources[] | select(.type == "window" and (.name | contains("ESZ4"))) | .id' | head -n1)
    window=${window#window:}
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || { echo "the chart window did not appear: $(cat "$work/player.log")" >&2; exit 1; }
fi

printf '{"id":"1","command":"startCapture","payload":{"sourceType":"window","sourceId":"window:%s","outputDirectory":"%s","bufferSeconds":30,"segmentSeconds":10,"fps":%s}}\n' \
  "$window" "$work/out" "$fps" >&3
started=$(response 1)
echo "$started" | jq -e '.ok' >/dev/null || { echo "startCapture failed: $started" >&2; exit 1; }
if [ "$window_kind" = chart-watched ]; then
  echo '{"id":"3","command":"startChartWatcher"}' >&3
  response 3 | jq -e '.result.phase == "watching"' >/dev/null || { echo "the watcher did not start" >&2; exit 1; }
fi

ticks_before=$(cpu_ticks)
clock_before=$(date +%s.%N)
sleep "$seconds"
ticks_after=$(cpu_ticks)
clock_after=$(date +%s.%N)

if [ "$window_kind" = chart-watched ]; then
  echo '{"id":"4","command":"chartWatcherStatus"}' >&3
  watcher=$(response 4)
fi
echo '{"id":"2","command":"stopCapture"}' >&3
stopped=$(response 2)
exec 3>&-
wait "$helper_pid" || true
helper_pid=

hertz=$(getconf CLK_TCK)
echo "recording:      ${seconds} s of a 1920x1080 $window_kind window at ${fps} fps on $(nproc) cores"
echo "$stopped" | jq -r '.result | "framesCaptured: \(.framesCaptured)\nframesDropped:  \(.framesDropped)\nmeasuredFps:    \(.measuredFps)\nsegments:       \(.segmentCount) in the index, \(.retainedSeconds) s retained\nrestartCount:   \(.restartCount)"'
awk -v t0="$ticks_before" -v t1="$ticks_after" -v c0="$clock_before" -v c1="$clock_after" -v hz="$hertz" \
  'BEGIN { printf "helper CPU:     %.1f %% of one core (%.1f s of CPU in %.1f s)\n", 100 * (t1 - t0) / hz / (c1 - c0), (t1 - t0) / hz, c1 - c0 }'
grep -c '"event":"segment-finalized"' "$work/answers" | sed 's/^/segment events: /'
if [ -n "${watcher:-}" ]; then
  echo "$watcher" | jq -r '.result | "chart scans:    \(.scansCompleted) completed, \(.positiveScans) with a position, \(.ocrErrors) failed; last took \(.lastScanDurationMilliseconds | floor) ms"'
  grep -c '"event":"position"' "$work/answers" | sed 's/^/position events: /'
fi
if grep -q '"event":"capture-error"' "$work/answers"; then
  echo "capture errors:"
  grep '"event":"capture-error"' "$work/answers" | jq -r '.result.message' | sed 's/^/  /'
fi
