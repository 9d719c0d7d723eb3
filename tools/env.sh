# Shared settings of the tools scripts; sourced, not run.
PELMOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PELMOR_CACHE="${PELMOR_CACHE:-$HOME/.cache/pelmor}"
export PELMOR_CACHE

# Some kernels run no 32-bit code at all (no 32-bit code segment), and then neither does Wine's
# 32-bit side. There the tests and the viewer run a 64-bit build of the same sources.
pelmor_test_arch() {
  if [ -n "${PELMOR_ARCH:-}" ]; then echo "$PELMOR_ARCH"; return; fi
  local probe="$PELMOR_CACHE/probe32"
  if [ ! -x "$probe" ]; then
    mkdir -p "$PELMOR_CACHE"
    local t; t=$(mktemp -d)
    printf 'global _start\nsection .text\n_start: mov eax,1\nmov ebx,7\nint 0x80\n' >"$t/p.asm"
    nasm -f elf32 "$t/p.asm" -o "$t/p.o" && ld -m elf_i386 "$t/p.o" -o "$probe" 2>/dev/null || true
    rm -rf "$t"
  fi
  local rc=0
  "$probe" >/dev/null 2>&1 || rc=$?
  if [ "$rc" = 7 ]; then echo i686; else echo x86_64; fi
}

# PELMOR_BUILD_ROOT lets several builds of one tree live side by side.
pelmor_build_dir() { echo "${PELMOR_BUILD_ROOT:-$PELMOR_ROOT/build}/$1"; }
