#!/usr/bin/env bash
# Brings in every Debian and npm package that building, running and testing need.
# Idempotent: installs only what is missing. With --windows: only the MinGW-w64 cross
# compiler and Wine, for the Windows build's tests. With --sanitize: also clang's libFuzzer
# and the sanitizer runtimes, for `make fuzz` and `make test-sanitize`.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config make nodejs npm
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libsecret-1-dev
  libx11-dev libxtst-dev libxfixes-dev
  # tests
  clang-tidy googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth x11-utils xclip xdotool trayer openbox dbus dbus-x11 gnome-keyring libsecret-tools
  chromium imagemagick poppler-utils
  fonts-noto-cjk fonts-noto-color-emoji fonts-lxgw-wenkai fonts-smiley-sans
)
SANITIZE_PACKAGES=(clang-14 libclang-rt-14-dev libasan8 libubsan1)
[ "${1:-}" = "--sanitize" ] && DEBIAN_PACKAGES+=("${SANITIZE_PACKAGES[@]}")

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 nsis)
if [ "${1:-}" = "--windows" ]; then
  DEBIAN_PACKAGES=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# nodejs/npm may come from outside Debian's packages on developer machines.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--windows" ] && exit 0

# npm packages of the page, reinstalled when the lock file changed.
stamp=page/node_modules/.installed-lock
if [ ! -f "$stamp" ] || ! cmp -s page/package-lock.json "$stamp"; then
  (cd page && npm ci --no-audit --no-fund)
  cp page/package-lock.json "$stamp"
fi
