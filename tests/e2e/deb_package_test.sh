#!/usr/bin/env bash
# The Debian package end to end: builds it from the build tree with a school's settings, checks
# it as Debian's tools do, unpacks it into a throwaway root and starts its launcher under Xvfb
# against the school server, whose feed offers a newer release. The packaged client must leave
# that release to the package tools and reach the sign-in screen, which synchronises.
#
#   tests/e2e/deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# An X server of its own. Xvfb picks a free display itself and writes its number once it accepts
# clients; choosing one first and starting the server after races with other tests doing the same.
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 30 grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# The school server, with a feed that offers 99.0.0.
key=deb-test-key
mkdir -p "$work/feed" "$work/data"
printf '{"Assets": [{"PackageId": "veltra-exam", "Version": "99.0.0", "Type": "Full", "FileName": "%s",
  "SHA256": "%s", "Size": 1, "NotesMarkdown": ""}]}\n' veltra-exam-99.0.0-linux-full.tar.gz \
  "$(printf x | sha256sum | cut -d' ' -f1)" >"$work/feed/releases.linux.json"
"$build/tools/school_server/school_server" --demo --port 0 --api-key "$key" --updates-dir "$work/feed" \
  >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for 10 grep -q '^PORT ' "$work/server.out" || fail "the school server did not start"
port=$(sed -n 's/^PORT //p' "$work/server.out")
# Without APP_VERSION and without a final line break: the release adds the version on a line
# of its own.
grep -v -e '^API_BASE_URL=' -e '^API_KEY=' -e '^UPDATE_FEED_URL=' -e '^APP_VERSION=' "$source_dir/assets/.env.prod" \
  >"$work/school.env"
printf 'API_BASE_URL=http://127.0.0.1:%s\nAPI_KEY=%s\nUPDATE_FEED_URL=http://127.0.0.1:%s/updates' \
  "$port" "$key" "$port" >>"$work/school.env"

"$source_dir/scripts/release" deb --build-dir "$build" --version 1.2.3 --env "$work/school.env" --out-dir "$work" \
  >"$work/release.log" 2>&1 || fail "scripts/release deb failed"
deb="$work/veltra-exam_1.2.3_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"

# Control checks: dependencies found by dpkg-shlibdeps, and nothing Debian's tools call an error.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libsqlite3-0 libqt6keychain1; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian reports errors"

root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/veltra-exam.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate refuses the menu entry"
grep -qx 'Categories=Education;' "$root/usr/share/applications/veltra-exam.desktop" || fail "not in Education"
# validate-tree also finds the desktop entry that the metainfo launches.
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 || fail "appstreamcli refuses the metainfo"
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/veltra-exam.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done
grep -q '"ManagedBy": "dpkg"' "$root/opt/veltra-exam/veltra-install.json" || fail "the manifest does not name dpkg"
cmp -s "$root/opt/veltra-exam/bin/assets/.env.prod" <(cat "$work/school.env"; printf '\nAPP_VERSION=1.2.3\n') ||
  fail "the package does not carry the school's settings with the release's APP_VERSION"

# The launcher is an absolute link; inside the throwaway root it leads to the packaged program.
target=$(readlink "$root/usr/bin/veltra-exam")
[ "$target" = /opt/veltra-exam/bin/veltra-exam ] || fail "the launcher points to $target"
env -u QT_QPA_PLATFORM HOME="$work/home" XDG_DATA_HOME="$work/data" "$root$target" >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
wait_for 60 xdotool search --name '^Veltra Exam$' >/dev/null || fail "no window appeared"
# The sign-in screen checks for updates first, then synchronises all nine tables.
synced() { [ "$(grep -c '^GET /apis/.*/get_all -> 200$' "$work/server.log")" -ge 9 ]; }
wait_for 60 synced || fail "the sign-in screen did not synchronise"
wait_for 10 test -s "$work/data/VORN/ExamRuntime/runtime_state.bin" || fail "no local database"
kill -0 "$client" 2>/dev/null || fail "the client stopped"
# The launcher is a link, so IT's arguments reach the packaged program unchanged; listing works
# beside the running client, without a display.
pending=$(env -u DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/data" "$root$target" --pending) ||
  fail "--pending failed in the package"
[ "$pending" = "No submissions waiting to be sent." ] || fail "--pending printed: $pending"
! grep -q '/updates/' "$work/server.log" || fail "the packaged client asked the update feed"
! xdotool search --name '^Update Required$' >/dev/null || fail "the packaged client offers the feed's update"
echo "deb package: $(stat -c %s "$deb") bytes; lintian: $(grep -c '^W:' "$work/lintian.log" || true) warnings"
