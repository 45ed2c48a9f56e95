#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, or
# with --editor those that building and running the editor alone need, or
# the packages named as arguments instead, but only those that are missing.
# Runs apt-get as root, or through sudo; waits while another program (a
# desktop's updater, say) holds the package lock.
set -euo pipefail

editor=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libfontconfig-dev
  libjack-jackd2-dev libasound2-dev fonts-dejavu-core fonts-dejavu-extra
)
packages=("$@")
if [ $# -eq 1 ] && [ "$1" = --editor ]; then
  packages=("${editor[@]}")
elif [ $# -eq 0 ]; then
  packages=(
    "${editor[@]}"
    jackd2 pipewire pipewire-bin pipewire-jack
    xvfb xauth x11-utils xdotool imagemagick openbox
    clang clang-format libclang-rt-14-dev libbenchmark-dev libgtest-dev libxcb1-dev
    desktop-file-utils appstream man-db dpkg-dev lintian file acl attr
    qemu-system-x86 linux-image-amd64 busybox-static cpio
  )
fi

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
# otherwise ask about real-time priority. While another program holds the
# package lock apt waits for it, up to ten minutes, instead of stopping.
lock=(-o DPkg::Lock::Timeout=600)
echo "(If another program is installing or updating packages, this waits for it, up to 10 minutes.)"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
