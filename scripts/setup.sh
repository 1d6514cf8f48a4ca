#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the demo need, skipping the
# ones already installed. Runs as root (CI) or, for a normal user, through sudo. With --ardour it installs
# only Ardour, for the test command's Ardour stage (scripts/ardour-check.sh).
set -euo pipefail

packages=(
  # compiler and build
  g++ cmake ninja-build ccache pkg-config
  # applies cmake/patches to copies of JUCE files at configure time
  patch
  # JUCE and what its audio and GUI modules link
  juce-modules-source libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libfreetype-dev libfontconfig1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # sanitizer and fuzz runs: clang, its sanitizer runtimes and libFuzzer, llvm-symbolizer for reports
  clang libclang-rt-14-dev llvm
  # the editor's typeface, and a system face for the scripts Inter lacks (CJK), found through fontconfig
  fonts-inter fonts-noto-cjk
  # LV2 checks (lv2info, lv2ls) and the LV2 core vocabulary they name classes from
  lilv-utils lv2-dev
  # a display for the Standalone in headless runs
  xvfb xauth
  # real windows for event-routing tests: a window manager, X event injection, xprop
  openbox xdotool x11-utils
  # other LV2 equalisers and strips the benchmarks compare with
  x42-plugins lsp-plugins-lv2
)

if [ "${1:-}" = "--ardour" ]; then
  packages=(ardour)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and no sudo to install them; run this script as root" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
# --no-install-recommends: juce-modules-source alone pulls about 140 packages even without them.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
