#!/usr/bin/env bash
# The Debian package as a user gets it. Builds it from the build already made
# (nothing is compiled), unpacks it into a fresh root and checks there: the
# unpacked program answers --version and --help without a display and without
# touching the user's files, the desktop entry and the AppStream metadata
# validate with nothing to report, lintian finds nothing unexplained, and the
# program, started under the offscreen platform against the stand-in, reaches
# the sign-in form with its library from the package: a missing library or a
# path into the build tree fails here.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
id=io.vorantis.vorantis
work=$(mktemp -d -t vorantis-package.XXXXXX)
sim=""
client=""
cleanup() {
  for pid in $client $sim; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Vorantis VERSION \([0-9][0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# Built from the build as it is: the package step compiles nothing.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/vorantis_${version}_amd64.deb"
[ -f "$deb" ] || fail "no vorantis_${version}_amd64.deb among: $(ls "$work/out")"
echo "== $(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Package Version Depends Recommends Suggests
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "dependencies not read off the binaries"
[ "$(dpkg-deb --field "$deb" Recommends)" = "qt6-wayland" ] || fail "qt6-wayland not recommended"
dpkg-deb --field "$deb" Suggests | grep -q 'gnome-keyring' || fail "no keyring suggested"

root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/vorantis"
library=$(ls "$root"/usr/lib/*/vorantis/libvorantis_app.so) || fail "the library is not in lib/<multiarch>/vorantis"
# What is installed: the program and its files, nothing of the developers' tools.
if find "$root" -type f | grep -E 'vorantis-sim|vo_test|bench|fuzz|\.a$'; then
  fail "developers' tools are in the package"
fi
for f in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/man/man1/vorantis.1.gz \
         usr/share/doc/vorantis/copyright usr/share/doc/vorantis/changelog.gz; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no ${size}x${size} icon"
done
if readelf -d "$program" "$library" | grep -E 'R(UN)?PATH'; then
  fail "a binary carries a library search path"
fi

# The command line, with no display, no session bus and an empty home.
home="$work/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
bare=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run"
      DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus")
out=$("${bare[@]}" "$program" --version) || fail "--version failed"
[ "$out" = "Vorantis $version" ] || fail "--version said: $out"
out=$("${bare[@]}" "$program" --help) || fail "--help failed"
for option in --backend --help --version LINK; do
  grep -q -- "$option" <<<"$out" || fail "--help does not list $option"
done
code=0
"${bare[@]}" "$program" --bogus 2>/dev/null || code=$?
[ "$code" = 64 ] || fail "an unknown option ended with $code, not 64"
[ -z "$(ls -A "$home/run")" ] && [ "$(ls -A "$home")" = run ] || fail "the command line touched the home: $(ls -AR "$home")"

echo "== desktop-file-validate"
out=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1) || { echo "$out"; fail "the desktop entry is invalid"; }
[ -z "$out" ] || { echo "$out"; fail "desktop-file-validate had something to report"; }
echo "== appstreamcli validate --no-net --pedantic"
out=$(appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" 2>&1) || { echo "$out"; fail "the metainfo is invalid"; }
echo "$out"
# A report lists its issues, or counts them after the verdict.
if grep -qE '^[EWIP]: |(error|warning|info|pedantic): [0-9]' <<<"$out"; then
  fail "appstreamcli had something to report"
fi
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" \
  || fail "the AppStream release is not $version"
echo "== lintian"
lintian --fail-on error,warning --display-level '>=warning' "$deb" || fail "lintian found errors or warnings"

# The unpacked program against the stand-in, as a new user starts it.
"$build/bin/vorantis-sim" --listen 127.0.0.1:0 >"$work/sim.log" 2>&1 &
sim=$!
url=$(timeout 30 sh -c "tail -n +1 -F '$work/sim.log' 2>/dev/null | grep -m1 '^http://'") || fail "the stand-in did not start"
"${bare[@]}" QT_QPA_PLATFORM=offscreen VO_HEADLESS=1 VO_MULTI_INSTANCE=1 VO_STARTUP_MARK=1 \
  "$program" --backend "$url" >"$work/client.log" 2>&1 &
client=$!
if ! timeout 120 sh -c "tail -n +1 -F '$work/client.log' 2>/dev/null | grep -q -m1 'sign-in form painted'"; then
  cat "$work/client.log" >&2
  fail "the unpacked program did not reach the sign-in form"
fi
loaded=$(grep -o '/[^ ]*libvorantis_app\.so' "/proc/$client/maps" | head -n 1)
[ "$loaded" = "$(readlink -f "$library")" ] || fail "the library came from $loaded, not from the package"
echo "== the unpacked program reached the sign-in form with $loaded"
# And ends as it does when its window is closed.
kill -TERM "$client"
code=0
wait "$client" || code=$?
client=""
[ "$code" = 0 ] || { cat "$work/client.log" >&2; fail "the program ended with $code after SIGTERM"; }
