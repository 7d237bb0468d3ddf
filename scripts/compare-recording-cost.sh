#!/usr/bin/env bash
# What recording costs the helper next to ffmpeg: a private 1920x1080 Xvfb showing a window that
# fills it, recorded by the helper ("startCapture" over standard streams) and by ffmpeg's x11grab +
# libx264 with the helper's encoder settings (veryfast, High profile, tune=zerolatency, no
# B-frames, 4 bit/pixel/s within 2-12 Mbit/s, a forced IDR frame every 10 s segment, fragmented
# MP4), alternating helper, ffmpeg, helper, ffmpeg ... in one run. Each run prints its CPU time
# (user + system), that time per second recorded and per frame written, the frames written, the
# frames missing against fps x seconds, and for the helper the frames it dropped; the end prints
# the medians and the helper's figures as ratios of ffmpeg's.
#
#   scripts/compare-recording-cost.sh [build-dir] [fps] [rounds] [seconds] [frames] [window]
#                                     (defaults: build 30 3 20 constant demo)
#
# frames: the helper's "frameMode", constant (every frame) or changed (only frames that differ,
# at least one a second; "frames missing" then means nothing). window: "demo", the animated demo
# window (the helper records the screen), or "chart", the chart lab's TradingView lifecycle played
# in Chromium, its price ticking twice a second (the helper records that window; ffmpeg the screen
# it fills).
#
# The build directory must hold a built HalvexMacHelper and halvex-demo-window. Everything
# started here is stopped by its pid when the script ends; recordings go to a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
fps=${2:-30}
rounds=${3:-3}
seconds=${4:-20}
frame_mode=${5:-constant}
window_kind=${6:-demo}
case "$frame_mode" in constant|changed) ;; *) echo "frames must be constant or changed" >&2; exit 2 ;; esac
case "$window_kind" in demo|chart) ;; *) echo "window must be demo or chart" >&2; exit 2 ;; esac
helper="$build/helper/HalvexMacHelper"
demo="$build/tools/demo-window/halvex-demo-window"
for program in "$helper" "$demo"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= demo_pid= helper_pid= ffmpeg_pid= player_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in $helper_pid $ffmpeg_pid $player_pid $demo_pid $xvfb_pid; do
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
  # shellcheck source=lib/chartlab.sh
  source "$root/scripts/lib/chartlab.sh"
  chartlab_prepare "$root"
  start_private_display
  # The lifecycle, lengthened to outlast every run, its price ticking twice a second throughout.
  jq --argjson d $((rounds * 2 * (seconds + 10) + 60)) '.duration = $d' "$CHARTLAB/scripts/tv-lifecycle.json" \
    >"$work/lifecycle.json"
  "$root/scripts/chartlab-player.sh" --script "$work/lifecycle.json" --display "$DISPLAY" --window 1920x1080 \
    --delay 3 >"$work/player.log" 2>&1 &
  player_pid=$!
fi

hertz=$(getconf CLK_TCK)
expected=$((fps * seconds))
rate=$((1920 * 1080 * 4))
((rate > 12000000)) && rate=12000000
cpu_seconds() { awk -v hz="$hertz" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"; }


# One helper recording of the display; prints "cpu frames missing dropped".
record_helper() {
  local dir=$1 answers=$1/answers display
  mkdir -p "$dir"
  mkfifo "$dir/requests"
  "$helper" <"$dir/requests" >"$answers" 2>"$dir/log" &
  helper_pid=$!
  exec 3>"$dir/requests"
  local kind=screen source= id=10
  [ "$window_kind" = chart ] && kind=window
  for _ in $(seq 120); do
    id=$((id + 1))
    echo "{\"id\":\"$id\",\"command\":\"listSources\"}" >&3
    source=$(helper_response "$answers" "$id" | jq -r --arg kind "$kind" \
      '[.result.sources[] | select(.type == $kind and ($kind == "screen" or (.name | contains("ESZ4"))))][0].nativeId // empty')
    [ -n "$source" ] && break
    sleep 0.5
  done
  [ -n "$source" ] || { echo "no $kind to record: $(cat "$work/player.log" 2>/dev/null)" >&2; exit 1; }
  printf '{"id":"2","command":"startCapture","payload":{"sourceType":"%s","sourceId":"%s","outputDirectory":"%s","bufferSeconds":60,"segmentSeconds":10,"fps":%s,"frameMode":"%s"}}\n' \
    "$kind" "$source" "$dir/out" "$fps" "$frame_mode" >&3
  helper_response "$answers" 2 | jq -e '.ok' >/dev/null || { echo "startCapture failed: $(helper_response "$answers" 2)" >&2; exit 1; }
  sleep "$seconds"
  echo '{"id":"3","command":"stopCapture"}' >&3
  local stopped
  stopped=$(helper_response "$answers" 3)
  local cpu
  cpu=$(cpu_seconds "$helper_pid")
  exec 3>&-
  wait "$helper_pid" || true
  helper_pid=
  local captured dropped
  captured=$(jq -r '.result.framesCaptured' <<<"$stopped")
  dropped=$(jq -r '.result.framesDropped' <<<"$stopped")
  local written=$((captured - dropped))
  echo "$cpu $written $((expected > written ? expected - written : 0)) $dropped"
}

# One ffmpeg recording of the display; prints "cpu frames missing -".
record_ffmpeg() {
  local dir=$1
  mkdir -p "$dir"
  ffmpeg -nostdin -hide_banner -nostats -benchmark -progress "$dir/progress" \
    -f x11grab -framerate "$fps" -video_size 1920x1080 -draw_mouse 0 -i "$DISPLAY" -t "$seconds" \
    -c:v libx264 -preset veryfast -profile:v high -tune zerolatency -b:v "$rate" -bf 0 -g $((fps * 20)) \
    -forced-idr 1 -force_key_frames 'expr:gte(t,n_forced*10)' -pix_fmt yuv420p \
    -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4 -y "$dir/out.mp4" >"$dir/log" 2>&1 &
  ffmpeg_pid=$!
  wait "$ffmpeg_pid" || { echo "ffmpeg failed: $(cat "$dir/log")" >&2; exit 1; }
  ffmpeg_pid=
  local bench utime stime frames
  bench=$(grep -o 'utime=[0-9.]*s stime=[0-9.]*s' "$dir/log" | tail -1)
  utime=$(sed -E 's/utime=([0-9.]+)s.*/\1/' <<<"$bench")
  stime=$(sed -E 's/.*stime=([0-9.]+)s/\1/' <<<"$bench")
  frames=$(grep -o '^frame=[0-9]*' "$dir/progress" | tail -1 | cut -d= -f2)
  echo "$(awk -v u="$utime" -v s="$stime" 'BEGIN { printf "%.3f", u + s }') $frames $((expected > frames ? expected - frames : 0)) -"
}

echo "recording a 1920x1080 $window_kind window at $fps fps (helper: $frame_mode frames), $seconds s a run," \
  "$rounds rounds, on $(nproc) cores"
printf '%-7s %5s %9s %9s %7s %8s %8s %13s\n' who round cpu_s cpu_ms_s frames missing dropped cpu_ms_frame
: >"$work/per-frame"
for round in $(seq "$rounds"); do
  for who in helper ffmpeg; do
    # Called in this shell (not a subshell), so the cleanup knows every pid it started.
    "record_$who" "$work/$who-$round" >"$work/result"
    read -r cpu frames missing dropped <"$work/result"
    per_frame=$(awk -v c="$cpu" -v f="$frames" 'BEGIN { printf "%.3f", (f > 0 ? 1000 * c / f : 0) }')
    per_second=$(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.1f", 1000 * c / s }')
    printf '%-7s %5s %9s %9s %7s %8s %8s %13s\n' "$who" "$round" "$cpu" "$per_second" "$frames" "$missing" \
      "$dropped" "$per_frame"
    echo "$who $per_frame $missing $per_second" >>"$work/per-frame"
    rm -rf "$work/$who-$round"
  done
done
median() { grep "^$1 " "$work/per-frame" | awk '{ print $'"$2"' }' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
helper_frame=$(median helper 2)
ffmpeg_frame=$(median ffmpeg 2)
helper_second=$(median helper 4)
ffmpeg_second=$(median ffmpeg 4)
echo "median CPU per second recorded: helper $helper_second ms, ffmpeg $ffmpeg_second ms;" \
  "per frame: helper $helper_frame ms, ffmpeg $ffmpeg_frame ms;" \
  "frames missing: helper $(median helper 3), ffmpeg $(median ffmpeg 3)"
awk -v h="$helper_second" -v f="$ffmpeg_second" -v hf="$helper_frame" -v ff="$ffmpeg_frame" \
  'BEGIN { printf "ratio helper/ffmpeg: %.2f of the CPU per second, %.2f per frame\n", h / f, hf / ff }'
