#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Murkhollow needs.
# Skips what is already installed; safe to run again. Needs root (or sudo) for apt-get.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkgconf ccache git
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libexpat1-dev
  libgtest-dev
  xvfb xauth xdotool
  lv2-dev liblilv-dev lilv-utils sordi
  fonts-dejavu-core
  jalv jackd2 imagemagick
  strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
