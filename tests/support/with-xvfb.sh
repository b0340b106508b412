#!/usr/bin/env bash
# Runs a test binary with a private home and config folder and, unless
# --no-display is given, an Xvfb server of its own.
set -u
display=1
if [ "${1:-}" = "--no-display" ]; then display=0; shift; fi
home=$(mktemp -d /tmp/browser-test.XXXXXX)
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
       XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
if [ $display -eq 1 ]; then
  fifo="$home/displayfd"; mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp +extension XTEST 5>"$fifo" >"$home/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 num <"$fifo" || { echo "Xvfb did not start"; cat "$home/xvfb.log"; exit 1; }
  export DISPLAY=":$num"
else
  unset DISPLAY
fi
cd "$home"
"$@"
