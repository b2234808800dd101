#!/usr/bin/env bash
# Installs everything the project needs to build, test, benchmark and run its demo.
# Debian packages only; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache clang-format
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  libpugixml-dev libcurl4-openssl-dev zlib1g-dev libisal-dev libssl-dev openssl
  libsqlite3-dev sqlite3
  libhunspell-dev hunspell hunspell-ru hunspell-en-us
  libomniorb4-dev libomnithread4-dev omniidl omniorb
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 curl rsync time findutils
  nginx squid
  xvfb xauth x11-utils fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # nginx and squid are started by the tests on their own ports, never as
  # services: runlevel 1 keeps their packages from starting them (without
  # systemd; under systemd they may start, on ports the tests do not use).
  $SUDO env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
