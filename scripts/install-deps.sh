#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian 12 machine.
# Quick when everything is already there: apt runs only for missing packages.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6sql6-sqlite qt6-svg-dev qt6-multimedia-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n iso-codes famfamfam-flag-png qtkeychain-qt6-dev zlib1g-dev libminizip-dev libarchive-dev libminiupnpc-dev libgl-dev libvulkan-dev
  clang clang-format libclang-rt-14-dev libbenchmark-dev libssl-dev
  gnome-keyring libsecret-tools dbus dbus-x11 xvfb openssl python3 curl unzip
  desktop-file-utils appstream
)
# One query for all of them; a package dpkg has never heard of is simply not listed.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
