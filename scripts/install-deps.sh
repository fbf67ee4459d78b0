#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# The one package list shared by the run command, the test command and CI.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake pkg-config clang
  # runtime libraries
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libglew-dev libx11-dev libxtst-dev
  libfreetype-dev libfreeimage-dev libpoco-dev
  libsdl2-dev libsndfile1-dev libkissfft-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev
  xvfb xauth xdotool x11-utils imagemagick python3
  fonts-cabin fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
