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

# pelmor_build NAME TARGET...: configures the program build of this host's test arch when needed
# and builds the targets, telling what it does: a fresh build takes minutes. The build's progress
# shows on one line on a terminal, in steps of ten percent elsewhere; build.log keeps the output
# and its end is shown when the build fails. Prints the build folder last.
pelmor_build() {
  local name=$1; shift
  local arch dir
  arch=$(pelmor_test_arch)
  dir=$(pelmor_build_dir "$arch")
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "$name: configuring the $arch build in $dir" >&2
    cmake -S "$PELMOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PELMOR_ROOT/cmake/mingw-$arch.cmake" >/dev/null
  fi
  echo "$name: building $* (a first build takes a few minutes)" >&2
  local log="$dir/build.log" tty=0 shown=-1 pct line
  [ -t 2 ] && tty=1
  set +e
  cmake --build "$dir" -j"$(nproc)" --target "$@" -- --no-print-directory 2>&1 | tee "$log" |
    while IFS= read -r line; do
      [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]] || continue
      pct=${BASH_REMATCH[1]}
      if [ $tty = 1 ]; then
        line=${BASH_REMATCH[2]}
        case $line in Building*) line="compiling ${line##*/}"; line=${line%.obj} ;; esac
        printf '\r\033[K%s: [%3d%%] %s' "$name" "$pct" "${line:0:60}" >&2
      elif [ $((pct / 10)) -gt "$shown" ]; then
        shown=$((pct / 10))
        echo "$name: build at $pct%" >&2
      fi
    done
  local rc=${PIPESTATUS[0]}
  set -e
  [ $tty = 0 ] || printf '\r\033[K' >&2
  if [ "$rc" != 0 ]; then
    grep -v -E '^\[ *[0-9]+%\]' "$log" | tail -40 >&2
    echo "$name: the build failed; the whole output is in $log" >&2
    return 1
  fi
  echo "$dir"
}

# pelmor_announce_start NAME PROGRAM: says where the program's window will appear.
pelmor_announce_start() {
  if [ -n "${DISPLAY:-}" ]; then
    echo "$1: starting $2 on display $DISPLAY" >&2
  else
    echo "$1: starting $2 on a private virtual display (no DISPLAY is set, so its window is not seen)" >&2
  fi
}
