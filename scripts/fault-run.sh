#!/usr/bin/env bash
# Records a 1920x1080 demo window on a private Xvfb at 30 fps under faults a trader's machine can
# produce, and prints what the recording kept:
#
#   scripts/fault-run.sh [build-dir] trades [count] [seconds]   count open trades (default 300) for
#                                                               seconds (60), 1 s segments
#   scripts/fault-run.sh [build-dir] stalled-client [seconds]   the client stops reading the helper's
#                                                               output for seconds (30) mid-recording
#   scripts/fault-run.sh [build-dir] terminate                  kill -TERM during a trade's post-roll
#
# Each prints frames captured and dropped, the measured frame rate, how long stopCapture (or the
# helper's exit) took, and checks the files on disk: segments that decode (ffprobe), the longest
# segment, the manifests' statuses. Everything started here is stopped by its pid when it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
scenario=${2:-trades}
shift 2 || true
helper="$build/helper/HalvexMacHelper"
demo="$build/tools/demo-window/halvex-demo-window"
for program in "$helper" "$demo"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
for tool in jq ffprobe Xvfb; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= demo_pid= helper_pid= reader_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$reader_pid" ] && kill -CONT "$reader_pid" 2>/dev/null || true
  for pid in $helper_pid $reader_pid $demo_pid $xvfb_pid; do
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

start_demo_display "$work" "$demo" 30

# The helper's output goes through a reader process that this script can pause, as a client that
# stops reading would.
mkfifo "$work/requests" "$work/output"
"$helper" <"$work/requests" >"$work/output" 2>"$work/log" &
helper_pid=$!
cat "$work/output" >"$work/answers" &
reader_pid=$!
exec 3>"$work/requests"

response() { helper_response "$work/answers" "$1" 120; }
start_capture() {
  printf '{"id":"start","command":"startCapture","payload":{"sourceType":"window","sourceId":"window:%s","outputDirectory":"%s","bufferSeconds":30,"segmentSeconds":%s,"fps":30}}\n' \
    "$window" "$work/out" "$1" >&3
  response start | jq -e '.ok' >/dev/null || { echo "startCapture failed" >&2; exit 1; }
}
# Stops the capture, then prints the scenario line ($1), the final status and how long stopping took.
stop_and_report() {
  local before after stopped
  before=$(date +%s.%N)
  echo '{"id":"stop","command":"stopCapture"}' >&3
  stopped=$(response stop)
  after=$(date +%s.%N)
  echo "scenario:         $1"
  report_status "$stopped"
  awk -v a="$before" -v b="$after" 'BEGIN { printf "stopCapture took: %.1f s\n", b - a }'
}
report_status() {
  echo "$1" | jq -r '.result | "framesCaptured: \(.framesCaptured)\nframesDropped:  \(.framesDropped)\nmeasuredFps:    \(.measuredFps)\nrestartCount:   \(.restartCount)"'
}
check_files() {
  local segments=0 broken=0 longest
  for file in "$work"/out/segments/capture-*/*.m4s; do
    [ -e "$file" ] || continue
    segments=$((segments + 1))
    local init
    init="$(dirname "$file")/init-$(basename "$file" | cut -d- -f1).mp4"
    cat "$init" "$file" >"$work/probe.mp4"
    if ! ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/probe.mp4" >/dev/null 2>&1; then
      broken=$((broken + 1))
    fi
  done
  longest=$(grep '"event":"segment-finalized"' "$work/answers" | jq -s 'map(.result.durationSeconds) | max // 0')
  echo "segments on disk: $segments ($broken that do not decode), longest reported ${longest} s"
  local statuses
  statuses=$(for manifest in "$work"/out/manifests/*.json; do [ -e "$manifest" ] && jq -r '.status' "$manifest"; done | sort | uniq -c | tr -s ' ' | tr '\n' ',')
  echo "manifests:        ${statuses:-none}"
}

case "$scenario" in
trades)
  count=${1:-300}
  seconds=${2:-60}
  start_capture 1
  now=$(date +%s)
  for i in $(seq "$count"); do
    printf '{"id":"m%s","command":"markTrade","payload":{"sessionId":"trade-%s","occurredAt":%s,"preRollSeconds":5}}\n' "$i" "$i" "$now" >&3
  done
  response "m$count" >/dev/null
  sleep "$seconds"
  stop_and_report "$count open trades, ${seconds} s of 1920x1080 at 30 fps, 1 s segments"
  ;;
stalled-client)
  seconds=${1:-30}
  start_capture 2
  sleep 5
  printf '{"id":"mark","command":"markTrade","payload":{"sessionId":"paused","occurredAt":%s,"preRollSeconds":5}}\n' "$(date +%s)" >&3
  response mark >/dev/null
  kill -STOP "$reader_pid"
  sleep "$seconds"
  kill -CONT "$reader_pid"
  sleep 5
  printf '{"id":"end","command":"endTrade","payload":{"sessionId":"paused","occurredAt":%s,"postRollSeconds":2}}\n' "$(date +%s)" >&3
  response end >/dev/null
  sleep 5
  stop_and_report "the client stopped reading for ${seconds} s, 2 s segments"
  grep -q '"hasGaps":true' "$work"/out/manifests/*.json && echo "the trade's manifest reports gaps" || echo "the trade's manifest has no gaps"
  ;;
terminate)
  start_capture 2
  sleep 5
  now=$(date +%s)
  printf '{"id":"mark","command":"markTrade","payload":{"sessionId":"signalled","occurredAt":%s,"preRollSeconds":3}}\n' "$((now - 1))" >&3
  response mark >/dev/null
  printf '{"id":"end","command":"endTrade","payload":{"sessionId":"signalled","occurredAt":%s,"postRollSeconds":10}}\n' "$((now + 1))" >&3
  response end >/dev/null
  sleep 3
  before=$(date +%s.%N)
  kill -TERM "$helper_pid"
  set +e
  wait "$helper_pid"
  status=$?
  set -e
  helper_pid=
  after=$(date +%s.%N)
  echo "scenario:         SIGTERM during the trade's post-roll"
  awk -v a="$before" -v b="$after" -v s="$status" 'BEGIN { printf "helper exited:    status %d after %.1f s\n", s, b - a }'
  ;;
*)
  echo "unknown scenario $scenario (trades, stalled-client, terminate)" >&2
  exit 2
  ;;
esac
check_files
