#!/usr/bin/env bash
# Checks that the runtime stays usable as a package and the tool as a Debian package:
#   1. a build of the libraries and the tool (RelWithDebInfo, no tests, benchmarks or
#      examples), configured a second time as scripts/run.sh does: the second build must
#      have nothing to do;
#   2. `cmake --install` into a temporary prefix, checked against the expected layout, and
#      no source or build folder named in the installed binaries;
#   3. consumers of that prefix: tests/package per component (the caller's variables stay
#      as they were, a component needs only its own dependencies, a missing one is named),
#      examples/noise_field with CMake and with pkg-config, each run under a private Xvfb
#      until its window shows, and the board module alone through pinpanel-board.pc;
#   4. the same with BUILD_SHARED_LIBS: SONAME, symbol versions, the tool's RUNPATH;
#   5. the Debian packages (debian/) built twice, from copies of the tree in two different
#      folders: byte-identical, lintian-clean; then installed (as root; otherwise
#      unpacked) and a consumer built against the installed development package.
# Usage: scripts/check-package.sh [build dir, default build-package]
# PINPANEL_PACKAGE_INSTALL=0 unpacks the Debian packages instead of installing them as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=$(realpath -m "${1:-build-package}")
jobs=${BUILD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
work=$(mktemp -d)
installed_packages=()
cleanup() {
  if [ ${#installed_packages[@]} -gt 0 ]; then
    apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${installed_packages[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

step() { echo "check-package: $*"; }
fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
version=$(sed -n 's/^project(pinpanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

configure_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINPANEL_BUILD_TESTS=OFF
                   -DPINPANEL_BUILD_BENCH=OFF -DPINPANEL_BUILD_EXAMPLES=OFF)
step "building the libraries and the tool (RelWithDebInfo) in $build"
cmake -S . -B "$build" "${configure_options[@]}" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

step "configuring again: the build must have nothing to do"
touch "$work/built"
cmake -S . -B "$build" "${configure_options[@]}" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
rebuilt=$(find "$build" \( -name '*.o' -o -name '*.a' -o -name pinpanel \) -newer "$work/built" -type f)
[ -z "$rebuilt" ] || fail "the second configure rebuilt: $(echo "$rebuilt" | head -n5)"

step "installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/pinpanel share/pinpanel/data/arduino.png share/pinpanel/data/franklinGothic.otf \
         share/applications/pinpanel.desktop share/icons/hicolor/48x48/apps/pinpanel.png \
         share/icons/hicolor/256x256/apps/pinpanel.png share/doc/pinpanel/LICENSE \
         share/man/man1/pinpanel.1 include/pinpanel/runtime/app_runner.h \
         lib/cmake/pinpanel/pinpanelConfig.cmake lib/cmake/pinpanel/PinpanelDependencies.cmake \
         lib/pkgconfig/pinpanel.pc; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for module in support graphics audio runtime board; do
  for f in lib/libpinpanel-$module.a lib/pkgconfig/pinpanel-$module.pc \
           lib/cmake/pinpanel/pinpanel-$module-targets.cmake; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
  done
done
grep -q '^StartupWMClass=' "$prefix/share/applications/pinpanel.desktop" ||
  fail "the launcher entry has no StartupWMClass"
# Installed headers include only installed headers.
(cd "$prefix/include/pinpanel" &&
  grep -rho '#include "[^"]*"' . | sed 's/#include "\(.*\)"/\1/' | sort -u |
  while read -r header; do [ -f "$header" ] || echo "$header"; done) >"$work/missing"
[ -s "$work/missing" ] && fail "installed headers include what is not installed: $(cat "$work/missing")"

step "no build machine's folder in the installed binaries"
for f in "$prefix"/bin/pinpanel "$prefix"/lib/libpinpanel-*.a; do
  for folder in "$source_dir" "$build"; do
    ! grep -qF "$folder" "$f" || fail "$f names $folder"
  done
done

# Runs a program under a private X server until a window of the given size shows.
shows_window() {
  local program=$1 size=$2
  # shellcheck disable=SC2016  # the script's own arguments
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

# consumer <name> <prefix or ""> <components> [cmake options...]: configures and builds
# tests/package against the prefix (the system's packages when empty).
consumer() {
  local name=$1 at=$2 components=$3
  shift 3
  local dir=$work/consumer-$name
  cmake -S tests/package -B "$dir" -DCMAKE_BUILD_TYPE=Release ${at:+-DCMAKE_PREFIX_PATH="$at"} \
    -DCOMPONENTS="$components" "$@" >"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "consumer $name ($components) did not configure"; }
  cmake --build "$dir" -j"$jobs" >"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "consumer $name ($components) did not build"; }
  "$dir/uses_support" 2>/dev/null || fail "consumer $name: uses_support failed"
}
all_components="support;graphics;audio;runtime;board"

# checks_package <prefix or "">: the consumers every installed development package must serve.
checks_package() {
  local at=$1 label=$2
  step "$label: find_package(pinpanel) with every component, the caller's variables unchanged"
  consumer "$label-all" "$at" "$all_components"
  "$work/consumer-$label-all/uses_board" >/dev/null 2>&1 || fail "uses_board failed"

  step "$label: the board component alone brings no drawing, window or sound library"
  consumer "$label-board" "$at" "support;board" \
    -DABSENT_TARGETS="Freetype::Freetype;GLUT::GLUT;SDL2::SDL2;OpenGL::GL;X11::X11;pinpanel::graphics"

  step "$label: a missing dependency and an unknown component are named"
  if cmake -S tests/package -B "$work/consumer-$label-missing" ${at:+-DCMAKE_PREFIX_PATH="$at"} \
       -DCOMPONENTS="board;audio;nonesuch" -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON \
       >"$work/missing.log" 2>&1; then
    fail "find_package(pinpanel) found audio without SDL2"
  fi
  tr -s ' \n' ' ' <"$work/missing.log" >"$work/missing.txt"
  for expected in "component audio needs SDL2 (Debian package libsdl2-dev), not found" \
                  "component nonesuch does not exist"; do
    grep -qF "$expected" "$work/missing.txt" || { cat "$work/missing.log" >&2; fail "no \"$expected\""; }
  done
  grep -q "component board" "$work/missing.txt" && fail "board was reported missing"

  step "$label: examples/noise_field with CMake"
  local example=$work/noise-$label
  cp -r examples/noise_field "$example"
  cmake -S "$example" -B "$example/build" -DCMAKE_BUILD_TYPE=Release \
    ${at:+-DCMAKE_PREFIX_PATH="$at"} >/dev/null
  cmake --build "$example/build" -j"$jobs" >/dev/null
  shows_window "$example/build/noise_field" 640x480 || fail "the CMake-built example showed no window"

  step "$label: examples/noise_field with pkg-config (pinpanel.pc), the board alone (pinpanel-board.pc)"
  local pc_dir="" candidate
  for candidate in "${at:-/usr}"/lib/pkgconfig "${at:-/usr}"/lib/*/pkgconfig; do
    [ -f "$candidate/pinpanel.pc" ] && pc_dir=$candidate
  done
  [ -n "$pc_dir" ] || fail "$label: no pinpanel.pc"
  # shellcheck disable=SC2046  # the flags are meant to split
  c++ -std=c++17 -O2 examples/noise_field/noise_field.cpp -o "$work/noise_field_pc" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs pinpanel)
  shows_window "$work/noise_field_pc" 640x480 || fail "the pkg-config-built example showed no window"
  # With only the runtime's own .pc files visible: pinpanel-board.pc requires nothing else.
  # shellcheck disable=SC2046
  c++ -std=c++17 -O2 tests/package/board.cpp -o "$work/board_pc" \
    $(PKG_CONFIG_LIBDIR=$pc_dir pkg-config --cflags --libs pinpanel-board) ||
    fail "pinpanel-board.pc does not stand on its own"
  "$work/board_pc" >/dev/null 2>&1 || fail "the pkg-config-built board program failed"
}

checks_package "$prefix" "prefix"

step "shared libraries (BUILD_SHARED_LIBS=ON) in $build-shared"
shared_prefix=$work/prefix-shared
cmake -S . -B "$build-shared" "${configure_options[@]}" -DBUILD_SHARED_LIBS=ON >/dev/null
cmake --build "$build-shared" -j"$jobs" >/dev/null
cmake --install "$build-shared" --prefix "$shared_prefix" >/dev/null
major=${version%%.*}
for module in support graphics audio runtime board; do
  library=$shared_prefix/lib/libpinpanel-$module.so.$version
  [ -f "$library" ] || fail "not installed: $library"
  soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libpinpanel-$module.so.$major" ] || fail "$library has the SONAME '$soname'"
  grep -q "@@PINPANEL_$major\b" <<<"$(readelf --dyn-syms --wide "$library")" ||
    fail "$library has no symbols of version PINPANEL_$major"
  [ -e "$shared_prefix/lib/libpinpanel-$module.so" ] || fail "no development link for $module"
done
# shellcheck disable=SC2016  # $ORIGIN is the loader's, not the shell's
grep -q 'R.*PATH.*\$ORIGIN/../lib' <<<"$(readelf -d "$shared_prefix/bin/pinpanel")" ||
  fail "the shared tool does not find its libraries beside its bin/"
"$shared_prefix/bin/pinpanel" --version >/dev/null || fail "the shared tool does not start"
consumer shared "$shared_prefix" "$all_components"
grep -q "libpinpanel-board.so.$major => $shared_prefix/lib/" <<<"$(ldd "$work/consumer-shared/uses_board")" ||
  fail "the shared consumer does not load libpinpanel-board.so.$major"

step "Debian packages, built from two copies of the tree in different folders"
[ "$(dpkg-parsechangelog -l debian/changelog -S Version)" = "$version" ] ||
  fail "debian/changelog's version is not the project's $version"
copy_tree() {
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$1"
  else
    tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$1"
  fi
}
for tree in first/pinpanel "second-folder/elsewhere/pinpanel-$version"; do
  copy_tree "$work/debian/$tree"
  (cd "$work/debian/$tree" &&
    DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc >"$work/dpkg-buildpackage.log" 2>&1) ||
    { tail -n 30 "$work/dpkg-buildpackage.log" >&2; fail "dpkg-buildpackage failed in $tree"; }
done
first=$work/debian/first
second="$work/debian/second-folder/elsewhere"
tool_deb=$first/pinpanel_${version}_amd64.deb
dev_deb=$first/libpinpanel-dev_${version}_amd64.deb
for deb in "$first"/*.deb; do
  cmp -s "$deb" "$second/$(basename "$deb")" ||
    fail "$(basename "$deb") differs between the two folders"
done

step "lintian"
# Every remark counts, the informational and pedantic ones too.
lintian --pedantic --display-info "$first/pinpanel_${version}_amd64.changes" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian failed"; }
grep -v 'running with root privileges' "$work/lintian.log" >"$work/remarks" || true
[ -s "$work/remarks" ] && { cat "$work/remarks" >&2; fail "lintian has remarks"; }

depends=$(dpkg-deb -f "$tool_deb" Depends)
for library in libfreeimage3 libfreetype6 libglut3 libepoxy0 libglx0 libx11-6 fonts-cabin; do
  grep -q "$library" <<<"$depends" || fail "the tool's Depends lacks $library: $depends"
done
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
for package in freeglut3-dev libgl-dev libglu1-mesa-dev libepoxy-dev libx11-dev libfreetype-dev \
               libfreeimage-dev libsdl2-dev libsndfile1-dev libkissfft-dev pkgconf; do
  grep -q "\b$package\b" <<<"$dev_depends" || fail "the development package's Depends lacks $package"
done
dpkg-deb -c "$tool_deb" >"$work/contents"
for f in ./usr/bin/pinpanel ./usr/share/pinpanel/data/arduino.png ./usr/share/man/man1/pinpanel.1.gz \
         ./usr/share/applications/pinpanel.desktop ./usr/share/icons/hicolor/48x48/apps/pinpanel.png \
         ./usr/share/doc/pinpanel/copyright ./usr/share/doc/pinpanel/changelog.gz; do
  grep -q " $f\$" "$work/contents" || fail "the tool's package lacks $f"
done
grep -q ' ./usr/include/' "$work/contents" && fail "the tool's package holds headers"
dpkg-deb -c "$dev_deb" >"$work/dev-contents"
for f in ./usr/include/pinpanel/runtime/app_runner.h ./usr/lib/x86_64-linux-gnu/libpinpanel-board.a \
         ./usr/lib/x86_64-linux-gnu/cmake/pinpanel/pinpanelConfig.cmake \
         ./usr/lib/x86_64-linux-gnu/pkgconfig/pinpanel-board.pc; do
  grep -q " $f\$" "$work/dev-contents" || fail "the development package lacks $f"
done

if [ "$(id -u)" -eq 0 ] && [ "${PINPANEL_PACKAGE_INSTALL:-1}" != 0 ]; then
  step "installing both packages with apt"
  for p in pinpanel libpinpanel-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      installed_packages+=("$p")
  done
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
    "$tool_deb" "$dev_deb" >/dev/null || fail "apt could not install the packages"
  root=""
  tool=/usr/bin/pinpanel
else
  step "not root (or PINPANEL_PACKAGE_INSTALL=0): checking that apt would install, then unpacking"
  apt-get install --simulate "$tool_deb" "$dev_deb" >/dev/null 2>&1 || fail "apt cannot install the packages"
  root=$work/root
  dpkg-deb -x "$tool_deb" "$root"
  dpkg-deb -x "$dev_deb" "$root"
  ln -s /usr/share/fonts "$root/usr/share/fonts"  # where the font link points (fonts-cabin)
  tool=$root/usr/bin/pinpanel
fi
checks_package "${root:+$root/usr}" "debian"
# The packaged tool starts from a folder without data/ and finds its installed data.
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && shows_window "$tool" 800x600) || fail "the packaged tool showed no window"
grep -q 'could not load' "$work/run.log" && fail "the packaged tool did not find its data: $(cat "$work/run.log")"
step "all good: $(basename "$tool_deb") ($depends), $(basename "$dev_deb")"
