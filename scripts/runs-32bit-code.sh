#!/usr/bin/env bash
# Exits 0 when this machine's kernel runs 32-bit x86 programs itself, 1 when
# it does not (a kernel built or booted without its 32-bit emulation: an i386
# program fails with "Exec format error"), 2 when it cannot tell.
#
# The kernel is asked directly: a 96-byte static i386 program that exits
# with 42 through int $0x80 is run. Other signs do not serve:
# /proc/sys/abi/vsyscall32 reads 1 on a kernel booted with the emulation off,
# dmesg may be unreadable or have rotated past the boot messages, and
# /proc/config.gz is often missing. The program's EI_ABIVERSION byte is 1:
# the kernel ignores it, but every qemu-i386 binfmt_misc rule (ours included)
# wants 0 there, so a program that would run only through qemu does not
# count. A 64-bit program beside it tells a folder mounted noexec from a
# kernel that refuses i386 code.
set -euo pipefail

i386_exit_42='\x7fELF\x01\x01\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00'
i386_exit_42+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
i386_exit_42+='\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'
i386_exit_42+='\x00\x00\x00\x00'
i386_exit_42+='\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
i386_exit_42+='\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
# mov $42,%ebx; mov $1,%eax (exit); int $0x80
i386_exit_42+='\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80'

x86_64_exit_42='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x02\x00\x3e\x00\x01\x00\x00\x00\x78\x00\x40\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x00\x00\x00\x00\x40\x00\x38\x00\x01\x00\x00\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x01\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x84\x00\x00\x00\x00\x00\x00\x00\x84\x00\x00\x00\x00\x00\x00\x00'
x86_64_exit_42+='\x00\x10\x00\x00\x00\x00\x00\x00'
# mov $60,%eax (exit); mov $42,%edi; syscall
x86_64_exit_42+='\xb8\x3c\x00\x00\x00\xbf\x2a\x00\x00\x00\x0f\x05'

exit_code() {
  local code=0
  "$1" 2>/dev/null || code=$?
  echo "$code"
}

repository=$(cd "$(dirname "$0")/.." && pwd)
for dir in "${TMPDIR:-/tmp}" "$repository"; do
  work=$(mktemp -d "$dir/runs-32bit-code.XXXXXX" 2>/dev/null) || continue
  printf %b "$i386_exit_42" >"$work/i386"
  printf %b "$x86_64_exit_42" >"$work/x86_64"
  chmod 0755 "$work/i386" "$work/x86_64"
  control=$(exit_code "$work/x86_64")
  probe=$(exit_code "$work/i386")
  rm -rf "$work"
  if [ "$control" -eq 42 ]; then
    [ "$probe" -eq 42 ] && exit 0
    exit 1
  fi
done
echo "runs-32bit-code.sh: no folder here lets a program be run" >&2
exit 2
