# Sourced by the shell tests. start_test_site <test-site> <data folder> <output file> starts the
# local test site on a free port in the background and returns once it serves: `site` holds its
# process id (for the caller's trap) and `origin` its address. Ends the test when the site ends
# before that.
start_test_site() {
  "$1" "$2" >"$3" 2>&1 &
  site=$!
  until grep -qx 'http://127\.0\.0\.1:[0-9]*' "$3"; do
    kill -0 "$site" 2>/dev/null || { echo "FAIL: test site ended: $(cat "$3")"; exit 1; }
    sleep 0.1
  done
  origin=$(head -1 "$3")
}
