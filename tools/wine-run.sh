#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix $WINEPREFIX (created on first use),
# headless: console programs need no display.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX}"
wine=${WINE64:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" 
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    # Wine's null display driver: windows exist and answer messages, nothing is drawn.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.ready"
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
