#!/usr/bin/env bash
# Plays a scripted position lifecycle of the chart lab in a real Chromium window, from a writable copy
# of the chart lab with its node modules (the shared tree may be read-only):
#   chartlab-player.sh --script tv-lifecycle --display :N [--delay S] [--out FILE]
# takes the arguments of the chart lab's play.mjs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/chartlab.sh
source "$root/scripts/lib/chartlab.sh"
chartlab_prepare "$root"
cd "$CHARTLAB"
exec node src/play.mjs "$@"
