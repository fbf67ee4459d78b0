#!/usr/bin/env bash
# Checks that the runtime stays usable as a package and the tool as a Debian package:
#   1. a Release build of the libraries and the tool (no tests, benchmarks or examples),
#   2. `cmake --install` into a temporary prefix, checked against the expected layout,
#   3. the noise-field example built from its own folder against that prefix, once with
#      CMake (find_package) and once with pkg-config, each run under a private Xvfb until
#      its window shows,
#   4. `cpack -G DEB`: its Depends line, its contents, and apt's view of whether it installs.
# Usage: scripts/check-package.sh [build dir, default build-package]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=$(realpath -m "${1:-build-package}")
jobs=${BUILD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "check-package: $*"; }
fail() { echo "check-package: FAILED: $*" >&2; exit 1; }

step "building the libraries and the tool (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPINPANEL_BUILD_TESTS=OFF \
  -DPINPANEL_BUILD_BENCH=OFF -DPINPANEL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

step "installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/pinpanel share/pinpanel/data/arduino.png share/pinpanel/data/franklinGothic.otf \
         share/applications/pinpanel.desktop share/icons/hicolor/48x48/apps/pinpanel.png \
         share/icons/hicolor/256x256/apps/pinpanel.png share/doc/pinpanel/LICENSE \
         include/pinpanel/runtime/app_runner.h lib/libpinpanel-runtime.a \
         lib/cmake/pinpanel/pinpanelConfig.cmake lib/pkgconfig/pinpanel.pc; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
grep -q '^StartupWMClass=' "$prefix/share/applications/pinpanel.desktop" ||
  fail "the launcher entry has no StartupWMClass"
# Installed headers include only installed headers.
(cd "$prefix/include/pinpanel" &&
  grep -rho '#include "[^"]*"' . | sed 's/#include "\(.*\)"/\1/' | sort -u |
  while read -r header; do [ -f "$header" ] || echo "$header"; done) >"$work/missing"
[ -s "$work/missing" ] && fail "installed headers include what is not installed: $(cat "$work/missing")"

# Runs a program under a private X server until a window of the given size shows.
shows_window() {
  local program=$1 size=$2
  LP_NUM_THREADS=0 "$source_dir/tests/with-display.sh" bash -c '
    "$1" >"$3/run.log" 2>&1 &
    pid=$!
    shown=1
    for _ in $(seq 100); do
      if xwininfo -root -children | grep -q " $2+"; then shown=0; sleep 0.5; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    [ $shown -eq 0 ] || cat "$3/run.log" >&2
    exit $shown' _ "$program" "$size" "$work"
}

step "building examples/noise_field against the package with CMake"
consumer=$work/consumer-cmake
cp -r examples/noise_field "$consumer"
cmake -S "$consumer" -B "$consumer/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$consumer/build" -j"$jobs" >/dev/null
shows_window "$consumer/build/noise_field" 640x480 || fail "the CMake-built example showed no window"

step "building examples/noise_field against the package with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046  # the flags are meant to split
c++ -std=c++17 -O2 examples/noise_field/noise_field.cpp -o "$work/noise_field_pc" \
  $(pkg-config --cflags --libs pinpanel)
shows_window "$work/noise_field_pc" 640x480 || fail "the pkg-config-built example showed no window"

step "packaging the tool with cpack -G DEB"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pinpanel_*_*.deb | head -n1)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libfreeimage3 libfreetype6 libglut3 libepoxy0 libglx0 libx11-6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/bin/pinpanel ./usr/share/pinpanel/data/arduino.png \
         ./usr/share/applications/pinpanel.desktop ./usr/share/icons/hicolor/48x48/apps/pinpanel.png; do
  grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
done
grep -q ' ./usr/include/' "$work/contents" && fail "the tool's package holds headers"
apt-get install --simulate "$deb" >/dev/null 2>&1 || fail "apt cannot install $deb"
# The packaged tool starts from a folder without data/ and finds its installed data.
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && shows_window "$work/root/usr/bin/pinpanel" 800x600) ||
  fail "the packaged tool showed no window"
grep -q 'could not load' "$work/run.log" && fail "the packaged tool did not find its data: $(cat "$work/run.log")"
step "all good: $(basename "$deb") ($depends)"
