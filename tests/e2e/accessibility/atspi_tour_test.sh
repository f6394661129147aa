#!/usr/bin/env bash
# The client as a screen reader meets it: the demo school server and the client, real processes
# under Xvfb with the accessibility bus, driven over AT-SPI by atspi_tour.py by role and name
# only: sign in, open a class list, start an exam, type an answer key by key, submit it, and find
# it in the server's submissions log. Fails with the path of the first control that has no name.
# The trees it read are left in OUT (default BUILD/a11y-tour).
#
#   tests/e2e/accessibility/atspi_tour_test.sh BUILD_DIR [OUT]
set -euo pipefail
build=$(cd "$1" && pwd)
out=${2:-$build/a11y-tour}
here=$(cd "$(dirname "$0")" && pwd)

# Its own X display, and a session bus unless the caller has one (scripts/test does, with the
# keyring the client's credential store talks to).
if [ -z "${VELTRA_A11Y_TOUR_XVFB:-}" ]; then
  export VELTRA_A11Y_TOUR_XVFB=1
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d -p "$build" a11y-tour.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The accessibility bus: the client registers on it, the tour reads it.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
command -v openbox >/dev/null && { openbox --sm-disable >/dev/null 2>&1 & pids+=($!); }

key=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
"$build/tools/school_server/school_server" --demo --port 0 --quiet --api-key "$key" \
  --submissions "$work/submissions.jsonl" >"$work/server.out" &
pids+=($!)
for _ in $(seq 1 300); do
  grep -q '^PORT ' "$work/server.out" && break
  sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$work/server.out")
[ -n "$port" ] || { echo "the school server did not start" >&2; exit 1; }

# The client reads its configuration next to its executable: a copy pointed at this server.
mkdir -p "$work/app" "$work/home"
cp "$build/src/veltra-exam" "$work/app/"
cp -r "$build/src/assets" "$work/app/"
env="$work/app/assets/.env.prod"
grep -v -e '^API_BASE_URL=' -e '^API_KEY=' -e '^UPDATE_FEED_URL=' "$build/src/assets/.env.prod" >"$env"
printf '\nAPI_BASE_URL=http://127.0.0.1:%s\nAPI_KEY=%s\nUPDATE_FEED_URL=\n' "$port" "$key" >>"$env"

rm -rf "$out"
mkdir -p "$out"
# The demo school's timed exam that is open all week (its start password is "start" + its id).
/usr/bin/python3 "$here/atspi_tour.py" --pid-file "$work/client.pid" --out "$out" --user alice --password alice123 \
  --exam "Cell Structure Quiz" --exam-password start11 --submissions "$work/submissions.jsonl" \
  --ready-file "$work/tour.ready" &
tour=$!
for _ in $(seq 1 300); do
  [ -e "$work/tour.ready" ] && break
  kill -0 "$tour" 2>/dev/null || break
  sleep 0.1
done
env -u XDG_DATA_HOME HOME="$work/home" LD_LIBRARY_PATH="$build/src" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/app/veltra-exam" >"$work/client.log" 2>&1 &
pids+=($!)
echo $! >"$work/client.pid"
status=0
wait "$tour" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- client log" >&2
  tail -n 40 "$work/client.log" >&2
fi
exit "$status"
