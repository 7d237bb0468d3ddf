# Sourced by the scripts that drive the helper over its standard streams, its answers going to a file.
#
#   helper_response ANSWERS_FILE ID [SECONDS]   prints the response with id ID once it is in the
#                                               file; fails after SECONDS (default 60) without it
helper_response() {
  local answers=$1 id=$2 seconds=${3:-60} line
  for _ in $(seq $((seconds * 10))); do
    if line=$(grep -m1 "\"id\":\"$id\"" "$answers"); then echo "$line"; return 0; fi
    sleep 0.1
  done
  echo "no response to request $id" >&2
  return 1
}
