#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, quietly when
# everything is already there. Run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # pure logic: JSON, regular expressions and Unicode, text formatting, identifiers
  nlohmann-json3-dev libicu-dev libfmt-dev uuid-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb ffmpeg jq
  # the request fuzzer: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # X11 capture
  libxcb1-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-damage0-dev
  # encoding and images
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libturbojpeg0-dev libyuv-dev
  # text recognition
  libtesseract-dev libleptonica-dev tesseract-ocr-eng
  # chart pictures for the reader's evaluation and the live watcher tests: a browser that draws them
  # and the UI fonts traders' charts use, condensed and narrow families included
  chromium fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2 fonts-roboto
  fonts-noto-core fonts-inter fonts-urw-base35
)
# The chart renderer runs on Node.js; a machine that already has a newer Node (from elsewhere than
# Debian) keeps it.
if ! command -v node >/dev/null 2>&1; then
  packages+=(nodejs)
fi
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
