#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config make git clang libclang-rt-14-dev ccache
  mingw-w64 mingw-w64-tools libz-mingw-w64-dev
  wine64 xvfb xauth xdotool fonts-wqy-microhei imagemagick
  googletest libminizip-dev zlib1g-dev libxml2-dev libssl-dev openssl
  python3 python3-pytest python3-pytest-xdist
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

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  # With the recommended packages: Wine needs the X extension libraries and
  # its own fonts that they bring for its windows to draw as tested.
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The shipped i686 programs run in one of two ways (docs/testing.md, "How
# the 32-bit programs run here"), chosen by whether the kernel runs 32-bit x86
# code itself.
here=$(cd "$(dirname "$0")" && pwd)
runs_32bit=0
bash "$here/runs-32bit-code.sh" || runs_32bit=$?
[ "$runs_32bit" -le 1 ] || exit "$runs_32bit"
if [ "$runs_32bit" -eq 1 ]; then
  bash "$here/setup-wine32-qemu.sh"
  exit 0
fi

# Where it does: Wine's 32-bit PE libraries, so that wine64 runs the shipped
# i686 programs in its WoW64 mode. They must lie in the 64-bit Wine's own
# library folder (WINEDLLPATH does not serve). Debian's libwine:i386 of the
# installed Wine's version carries them; only its PE files are taken (its
# 32-bit ELF parts belong to a 32-bit Wine, which is not installed), and no
# file already there is replaced. Prefixes made afterwards get a filled
# syswow64.
wow64_dir=/usr/lib/x86_64-linux-gnu/wine/i386-windows
# kernel32.dll is copied last, so its presence means the step completed.
if [ ! -e "$wow64_dir/kernel32.dll" ]; then
  echo "installing: Wine's 32-bit PE libraries into $wow64_dir"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  # The one package of this machine's own architecture: with libwine:i386
  # installed too, the bare name would give both versions run together.
  wine_version=$(dpkg-query -W -f='${Version}' "libwine:$(dpkg --print-architecture)")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt fetches as the unprivileged _apt user, which must be able to write here.
  chmod 0755 "$work" && mkdir "$work/download" && chmod 0777 "$work/download"
  (cd "$work/download" && apt-get download -qq "libwine:i386=$wine_version" >/dev/null)
  dpkg-deb -x "$work"/download/libwine_*_i386.deb "$work/root"
  source_dir="$work/root/usr/lib/i386-linux-gnu/wine/i386-windows"
  $sudo mkdir -p "$wow64_dir"
  for f in "$source_dir"/*; do
    name=$(basename "$f")
    [ "$name" = kernel32.dll ] && continue
    if [ -f "$f" ] && [ "$(head -c 2 "$f")" = MZ ] && [ ! -e "$wow64_dir/$name" ]; then
      $sudo cp -p "$f" "$wow64_dir/$name"
    fi
  done
  $sudo cp -p "$source_dir/kernel32.dll" "$wow64_dir/kernel32.dll"
fi
