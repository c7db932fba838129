#!/usr/bin/env bash
# Installs the Debian packages the build needs, and any named as arguments,
# when any of them is missing.
#   scripts/install-deps.sh [PACKAGE]...
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n fonts-wqy-microhei libcli11-dev nlohmann-json3-dev
          libtomlplusplus-dev libmosquitto-dev mosquitto mosquitto-clients openssl
          iproute2 python3-pytest python3-mypy python3-setuptools python3-wheel python3-venv "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
