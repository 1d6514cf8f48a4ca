#!/usr/bin/env bash
# Sets up, builds (Release), installs Z517 Daviro for the current user and renders a short demo through
# the installed VST3:
#   ~/.vst3/Z517 Daviro.vst3     VST3
#   ~/.lv2/Z517 Daviro.lv2       LV2
#   ~/.local/bin/z517-daviro     Standalone (needs an X display)
# Nothing else of the user's is touched: only these three are replaced, and the demo runs the plug-in
# with throw-away preset and settings folders. The build folder is build/release (or $Z517_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="${Z517_BUILD_DIR:-$z517_root/build/release}"
if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
  echo "install: HOME is not set to a folder" >&2
  exit 1
fi

bash "$here/setup.sh"
z517_configure "$build" -DZ517_BUILD_TESTS=OFF -DZ517_BUILD_BENCH=OFF
z517_build "$build" --target Z517Daviro_VST3 Z517Daviro_LV2 Z517Daviro_Standalone z517-host

artefacts="$(z517_artefacts "$build")"

# Copies a file or bundle next to its destination first, then swaps it in, so an interrupted install
# never leaves half a plug-in where a host looks.
install_item() {
  local source="$1" destination="$2"
  local staging="$destination.installing.$$"
  mkdir -p "$(dirname "$destination")"
  rm -rf "$staging"
  cp -R "$source" "$staging"
  rm -rf "$destination"
  mv "$staging" "$destination"
  echo "installed $destination"
}

install_item "$artefacts/VST3/Z517 Daviro.vst3" "$HOME/.vst3/Z517 Daviro.vst3"
install_item "$artefacts/LV2/Z517 Daviro.lv2" "$HOME/.lv2/Z517 Daviro.lv2"
install_item "$artefacts/Standalone/Z517 Daviro" "$HOME/.local/bin/z517-daviro"

# The demo: a short groove synthesised by z517-host, rendered through the installed VST3.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Documents" "$scratch/Config"
demo="$build/demo/z517-daviro-demo.wav"
dry="$build/demo/z517-daviro-demo-dry.wav"
# (GSETTINGS_BACKEND: JUCE asks gsettings for the desktop theme, which would leave a dconf cache.)
Z517_DOCUMENTS_DIR="$scratch/Documents" Z517_CONFIG_DIR="$scratch/Config" GSETTINGS_BACKEND=memory \
  "$build/bin/z517-host" demo "$HOME/.vst3/Z517 Daviro.vst3" "$demo" --dry "$dry" </dev/null

echo
echo "Demo through the installed VST3: $demo"
echo "The same groove unprocessed:      $dry"
