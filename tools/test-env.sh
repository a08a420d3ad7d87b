# Sourced by test and bench scripts: a private X display, D-Bus session and secret
# service that end with the calling shell.
if [ -z "${PAVU_TEST_ENV:-}" ]; then
  export PAVU_TEST_ENV=1
  _pavu_cleanup=()
  trap 'for p in "${_pavu_cleanup[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
  if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 91 120); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    _pavu_cleanup+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -n "${CI:-}" ]; then
    eval "$(dbus-launch --sh-syntax)"
    _pavu_cleanup+=("$DBUS_SESSION_BUS_PID")
  fi
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  export PAVU_CHROMIUM=${PAVU_CHROMIUM:-/usr/bin/chromium}
fi
