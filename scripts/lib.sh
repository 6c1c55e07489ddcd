# Helpers shared by the suites. Source it: . scripts/lib.sh
NODARA_ROOT=${NODARA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
BUILD_DIR=${BUILD_DIR:-$NODARA_ROOT/build}

report_counts() { echo "$1 $2" > "$SUITE_COUNTS"; }
# Names the cases that failed and then passed when run again; test-all.sh lists them as flaky.
report_flaky() {
  (($#)) || return 0
  printf '%s\n' "$@" > "${SUITE_COUNTS%.counts}.flaky"
  printf 'flaky (passed only when run again): %s\n' "$*"
}

# Starts Xvfb on a free display and exports DISPLAY; stopped when the suite exits.
start_xvfb() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    trap 'kill $XVFB_PID 2>/dev/null' EXIT
    return 0
  done
  echo "no free X display" >&2; return 1
}

# Runs a command inside a private D-Bus session with an unlocked gnome-keyring
# (a real Secret Service): with_keyring CMD ARGS...
# The keyring lives in a throwaway data folder; an empty unlock password would never
# create the login keyring there, and every write would then wait on a prompt.
with_keyring() {
  local keyring_home
  keyring_home=$(mktemp -d)
  XDG_DATA_HOME="$keyring_home" dbus-run-session -- bash -c \
    'echo -n nodara-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "$@"' _ "$@"
  local rc=$?
  rm -rf "$keyring_home"
  return $rc
}

# Parses "N% tests passed, F tests failed out of T" from a ctest log.
ctest_counts() {
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  echo "$(( ${total:-0} - ${failed:-0} )) ${failed:-0}"
}
