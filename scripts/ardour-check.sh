#!/usr/bin/env bash
# The LV2 in Ardour itself, headless: ardour7-lua (Ardour's scripting host) with the Dummy backend runs
# scripts/ardour-check.lua against the built bundle, alone on the LV2 path and with a HOME of its own.
# Skips (status 0, with a message) where Ardour is not installed. The session-modified prompt after an
# edit in the plug-in's own window needs Ardour's GUI and is checked by hand (the engineering record
# says how).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="${Z517_BUILD_DIR:-$z517_root/build/ci}"
bundle="${1:-$(z517_artefacts "$build")/LV2/Z517 Daviro.lv2}"

if ! command -v ardour7-lua >/dev/null 2>&1; then
  echo "ardour-check: skipped: ardour7-lua is missing (Debian package ardour; scripts/setup.sh --ardour installs it)"
  exit 0
fi
if [ -z "$bundle" ] || [ ! -f "$bundle/dsp.ttl" ]; then
  echo "ardour-check: no built LV2 bundle under $build (build first)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/lv2"
cp -r "$bundle" "$work/lv2/"
uri="$(sed -n 's/^<\(urn:[^>]*\)>$/\1/p; s/^<\(https\?:[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n1)"

# Ardour's first start would write its settings into HOME; the plug-in's bank and settings also live there.
status=0
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$work/lv2" \
  Z517_ARDOUR_SESSION="$work/session" Z517_LV2_TTL="$bundle/dsp.ttl" Z517_LV2_URI="$uri" \
  timeout 120 ardour7-lua "$here/ardour-check.lua" >"$work/log" 2>&1 || status=$?
grep '^ardour-check:' "$work/log" || true
if [ "$status" -ne 0 ]; then
  echo "ardour-check: failed (status $status); Ardour's output:" >&2
  grep -v '^ardour-check:' "$work/log" | tail -n 40 >&2
fi
exit "$status"
