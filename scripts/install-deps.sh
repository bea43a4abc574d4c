#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config make git clang libclang-rt-14-dev
  mingw-w64 mingw-w64-tools libz-mingw-w64-dev
  wine64 xvfb xauth xdotool fonts-wqy-microhei imagemagick
  googletest libminizip-dev zlib1g-dev
  python3 python3-pytest
  npm ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done
# A machine that already has npm from elsewhere does not need Debian's.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# With the recommended packages: Wine needs the X extension libraries and its
# own fonts that they bring for its windows to draw as tested.
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
