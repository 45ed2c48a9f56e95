#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, or
# the packages named as arguments instead, but only those that are missing.
# Runs apt-get as root, or through sudo.
set -euo pipefail

packages=("$@")
[ $# -gt 0 ] || packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libfontconfig-dev
  libjack-jackd2-dev jackd2 pipewire pipewire-bin pipewire-jack
  libasound2-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev libbenchmark-dev libgtest-dev libxcb1-dev
  desktop-file-utils appstream man-db dpkg-dev file acl attr
  qemu-system-x86 linux-image-amd64 busybox-static cpio
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
# Through env, since sudo drops the caller's environment; jackd2 would
# otherwise ask about real-time priority.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
