#!/usr/bin/env bash
# Renders the editor picture the README shows (docs/images/editor.png) with the project's own code: the
# editor tests' window snapshot paints the editor in a real window, as a host would show it. Run it again
# after any change to the editor's look. Builds what it needs in build/ci (or $Z517_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="${Z517_BUILD_DIR:-$z517_root/build/ci}"
shot="compact-1.5x.png" # the compact window at 1.5 x its design size
target="$z517_root/docs/images/editor.png"

bash "$here/setup.sh"
z517_configure "$build"
z517_build "$build" --target z517_editor_tests

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The snapshots go below Z517_TEST_BUILD_DIR; the test main keeps the plug-in's folders temporary. The
# window snapshot runs on a desktop of its own, with the pointer on a control, so it shows hover help.
Z517_TEST_BUILD_DIR="$scratch" GSETTINGS_BACKEND=memory "$z517_root/tests/support/with-desktop.sh" \
  "$build/tests/z517_editor_tests" --gtest_brief=1 --gtest_filter='EditorWindowInWindow.WindowSnapshots' </dev/null

picture="$scratch/snapshots/window/$shot"
if [ ! -s "$picture" ]; then
  echo "readme-picture: the editor tests wrote no window/$shot" >&2
  exit 1
fi
mkdir -p "$(dirname "$target")"
cp "$picture" "$target"
echo "wrote $target"
