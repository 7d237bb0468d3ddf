# Sourced by the recording scripts: a private Xvfb with the animated demo window filling it.
#
#   start_private_display           a 1920x1080 Xvfb on a free display; sets DISPLAY and xvfb_pid
#   start_demo_display WORK_DIR DEMO_PROGRAM FPS
#
# Sets DISPLAY, xvfb_pid, demo_pid and window (the demo window's id); the caller stops the two
# processes by their pids. Exits when the window does not come up within 10 s.
start_private_display() {
  local display_fd number
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 number <&"$display_fd"
  export DISPLAY=":$number"
}

start_demo_display() {
  local work=$1 demo=$2 fps=$3
  start_private_display

  "$demo" --width 1920 --height 1080 --fps "$fps" >"$work/demo.out" 2>/dev/null &
  demo_pid=$!
  for _ in $(seq 100); do [ -s "$work/demo.out" ] && break; sleep 0.1; done
  window=$(head -n1 "$work/demo.out")
  [ -n "$window" ] || { echo "the demo window did not start" >&2; exit 1; }
}
