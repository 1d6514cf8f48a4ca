#!/usr/bin/env bash
# Runs a command on a virtual display of its own with a window manager (openbox), as a user's desktop:
# bare Xvfb drops pointer moves and gives windows no manager, so hit tests, focus and drags would not
# run as they do for a user. Each run takes a free display of its own, so parallel runs never share one.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: with-desktop.sh command [args...]" >&2
  exit 2
fi
for program in Xvfb openbox xprop; do
  command -v "$program" >/dev/null 2>&1 || { echo "with-desktop: $program is missing: run scripts/setup.sh" >&2; exit 1; }
done

work="$(mktemp -d)"
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Not Xvfb -displayfd: it takes the lowest free number, :0 included, and :0 is where every X client
# without DISPLAY connects (JUCE too), so a plain test run beside this one would reach this server and
# die with it. Numbers from 500 up, clear of xvfb-run -a (from 99 up, one more for each server already
# running: the Standalone tests use it at the same time); the lock file names the server that won a number.
display=""
for n in $(seq 500 699); do
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  x_pid=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$x_pid" ] && break
    kill -0 "$x_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$x_pid" 2>/dev/null && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$x_pid" ]; then
    display=":$n"
    break
  fi
  kill "$x_pid" 2>/dev/null || true
  wait "$x_pid" 2>/dev/null || true
  x_pid=""
done
[ -n "$display" ] || { echo "with-desktop: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY="$display"

# openbox keeps its session files in HOME: give it a folder of its own.
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
  || { echo "with-desktop: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }

status=0
"$@" || status=$?
exit "$status"
