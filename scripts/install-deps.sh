#!/usr/bin/env bash
# Installs the Debian packages the project needs: the one package list shared by the run
# command, the test command and CI, in two groups.
#   scripts/install-deps.sh          both groups (tests, benchmarks, fuzzing, CI)
#   scripts/install-deps.sh --run    building and running the tool and the examples only
set -euo pipefail

# Building and running: compilers and CMake (build-essential brings dpkg-dev, whose
# dpkg-shlibdeps works out the Debian package's dependencies), the libraries, Mesa's drivers.
BUILD_AND_RUN=(
  build-essential cmake pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libepoxy-dev libx11-dev
  libfreetype-dev libfreeimage-dev
  libsdl2-dev libsndfile1-dev libkissfft-dev
  libimgui-dev
)
# What tests, benchmarks and fuzzing add: GoogleTest and Google Benchmark, glm for the
# noise benchmark, a private X server and X tools, ImageMagick for the screenshots, the
# test fonts, clang with its fuzzer runtime, valgrind (the benchmarks count instructions),
# what building and checking the Debian packages takes (scripts/check-package.sh):
# debhelper, dpkg-dev, fakeroot, lintian (fonts-cabin is also the tool package's font),
# and Doxygen for the API reference (its build is a test).
TEST_BENCH_FUZZ=(
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libxtst-dev
  xvfb xauth xdotool x11-utils imagemagick python3
  fonts-cabin fonts-dejavu-core
  clang libclang-rt-14-dev
  valgrind
  debhelper dpkg-dev fakeroot lintian
  doxygen
)

PACKAGES=("${BUILD_AND_RUN[@]}")
case "${1:-}" in
  --run) ;;
  "") PACKAGES+=("${TEST_BENCH_FUZZ[@]}") ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "missing: ${missing[*]}" >&2
    echo "there is no sudo here: install them as root, e.g. su -c 'bash $0${1:+ $1}'" >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
