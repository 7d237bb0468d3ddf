# Sourced by the scripts that draw chart pictures. The renderer lives in the shared tree, which may be
# read-only, so it runs from a writable copy in the cache with its node modules installed there.
#
#   chartlab_prepare        sets CHARTLAB to that copy, ready to run (installs node modules once)

chartlab_source_dir() {
  local root=$1
  if [ -n "${HALVEX_CHARTLAB_DIR:-}" ]; then
    echo "$HALVEX_CHARTLAB_DIR"
  else
    echo "$root/../shared/chartlab"
  fi
}

chartlab_prepare() {
  local root=$1
  local source
  source=$(chartlab_source_dir "$root")
  if [ ! -f "$source/package-lock.json" ]; then
    echo "chartlab not found at $source (set HALVEX_CHARTLAB_DIR)" >&2
    return 1
  fi
  CHARTLAB="${HALVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvex}/chartlab"
  mkdir -p "$CHARTLAB"
  # The sources are copied every time (they are small); the modules only when the lock file changed.
  cp -r "$source/src" "$source/web" "$source/scripts" "$source/package.json" "$CHARTLAB/"
  if ! cmp -s "$source/package-lock.json" "$CHARTLAB/package-lock.json" || [ ! -d "$CHARTLAB/node_modules" ]; then
    cp "$source/package-lock.json" "$CHARTLAB/"
    (cd "$CHARTLAB" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error >/dev/null)
  fi
  export CHARTLAB
}
