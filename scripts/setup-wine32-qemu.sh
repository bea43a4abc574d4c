#!/usr/bin/env bash
# Sets up the way the shipped 32-bit (i686) programs run under Wine on a
# machine whose kernel runs no 32-bit x86 code (docs/testing.md, "How the
# 32-bit programs run here"): Debian's 32-bit Wine (wine32:i386) runs under
# qemu-i386-static, which a binfmt_misc rule hands every i386 program to,
# with the shim of tests/wine-qemu/ preloaded into every Wine process of the
# prefix. The bench (tests/bench/winebench.py) takes this way wherever the
# shim is installed.
#
# Does nothing on a machine that runs 32-bit code (Wine's WoW64 mode serves
# there; scripts/install-deps.sh). Idempotent and quiet when everything is in
# place; sudo when not root. Needs wine64 installed (scripts/install-deps.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repository=$(dirname "$here")

probe=0
bash "$here/runs-32bit-code.sh" || probe=$?
case $probe in
  0) exit 0 ;;
  1) ;;
  *) exit "$probe" ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

qemu=/usr/bin/qemu-i386-static
wine32=/usr/lib/wine/wine
# Installed where LD_PRELOAD=".../\$LIB/wine-qemu-shim.so" finds the build of
# each process's own bitness: the dynamic loader expands $LIB to its library
# folder, lib/x86_64-linux-gnu or lib/i386-linux-gnu, or lib32 for the loader
# of libc6-i386 (gcc-multilib's), which /lib/ld-linux.so.2 may name instead.
shim_dir=/usr/local/lib/wine-qemu-shim
i386_libs=(lib/i386-linux-gnu lib32)
shim_sources=$repository/tests/wine-qemu
cflags=(-O2 -Wall -shared -fPIC)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed'
}

# 1. Packages. The 32-bit Wine must be the installed 64-bit Wine's version;
# gcc-multilib builds the shim's 32-bit half.
arch=$(dpkg --print-architecture)
wine_version=$(dpkg-query -W -f='${Version}' "libwine:$arch" 2>/dev/null || true)
if [ -z "$wine_version" ]; then
  echo "setup-wine32-qemu.sh: wine64 is not installed: run scripts/install-deps.sh" >&2
  exit 1
fi
missing=()
installed "wine32:i386" || missing+=("wine32:i386=$wine_version" "libwine:i386=$wine_version")
installed qemu-user-static || missing+=(qemu-user-static)
installed gcc-multilib || missing+=(gcc-multilib)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  # With the recommended packages, as the 64-bit Wine: its windows draw alike.
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# 2. The binfmt_misc rule: i386 programs (ELF32, EI_ABIVERSION 0, executable
# or shared object, machine 3) go to qemu-i386-static. F opens the
# interpreter at registration, so it serves in every mount namespace. Debian
# ships no such rule for amd64, where i386 counts as native.
binfmt=/proc/sys/fs/binfmt_misc
rule_name="qemu-i386"
rule=":$rule_name:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00"
rule+=":\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:F"
if [ ! -e "$binfmt/register" ]; then
  $sudo modprobe binfmt_misc 2>/dev/null || true
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ -e "$binfmt/$rule_name" ]; then
  if ! grep -qx "interpreter $qemu" "$binfmt/$rule_name"; then
    echo "setup-wine32-qemu.sh: the binfmt_misc rule $rule_name hands i386 programs to another interpreter" \
         "($(grep '^interpreter' "$binfmt/$rule_name")); remove it (echo -1 > $binfmt/$rule_name) and run again" >&2
    exit 1
  fi
  if ! grep -qx enabled "$binfmt/$rule_name"; then
    echo "enabling: binfmt_misc rule $rule_name"
    echo 1 | $sudo tee "$binfmt/$rule_name" >/dev/null
  fi
else
  echo "registering: binfmt_misc rule $rule_name ($qemu)"
  printf '%s' "$rule" | $sudo tee "$binfmt/register" >/dev/null
fi
# systemd-binfmt registers it again at every boot.
if [ "$(cat /etc/binfmt.d/$rule_name.conf 2>/dev/null)" != "$rule" ]; then
  $sudo mkdir -p /etc/binfmt.d
  printf '%s\n' "$rule" | $sudo tee /etc/binfmt.d/$rule_name.conf >/dev/null
fi

# 3. The shim, built from this repository's sources whenever they (or the
# flags, or its folders) differ from the installed build's.
stamp=$shim_dir/source.sha256
wanted=$( (echo "${cflags[*]} ${i386_libs[*]}"; cat "$shim_sources/shim-i386.c" "$shim_sources/shim-x86_64.c") |
  sha256sum)
if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  echo "building: the wine-qemu shim into $shim_dir"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  gcc -m32 "${cflags[@]}" -o "$work/i386.so" "$shim_sources/shim-i386.c"
  gcc "${cflags[@]}" -o "$work/x86_64.so" "$shim_sources/shim-x86_64.c"
  for lib in "${i386_libs[@]}"; do
    $sudo install -D -m 0644 "$work/i386.so" "$shim_dir/$lib/wine-qemu-shim.so"
  done
  $sudo install -D -m 0644 "$work/x86_64.so" "$shim_dir/lib/x86_64-linux-gnu/wine-qemu-shim.so"
  printf '%s\n' "$wanted" | $sudo tee "$stamp" >/dev/null
fi

# 4. The 32-bit Wine loader starts through the rule, with the shim (a
# preload that fails is only a message of the dynamic loader).
status=0
output=$(LD_PRELOAD="$shim_dir/\$LIB/wine-qemu-shim.so" "$wine32" --version 2>&1) || status=$?
if [ "$status" -ne 0 ] || [[ $output == *"cannot be preloaded"* ]]; then
  echo "setup-wine32-qemu.sh: $wine32 does not start through $qemu with the shim: $output" >&2
  exit 1
fi
