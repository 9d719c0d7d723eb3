#!/usr/bin/env bash
# Builds libjpeg-turbo and libpng for i686 mingw from Debian's source packages into the cache.
# Sourced by tools/setup; prints nothing when the cache is warm.
set -euo pipefail

DEPS_RECIPE=4   # bump when the flags below change
deps_key() { echo "jpeg-${JPEG_VER//:/_}_png-${PNG_VER//:/_}_r${DEPS_RECIPE}"; }

fetch_source() { # package -> unpacked upstream tree in $PWD
  local pkg=$1
  # apt may fail on a missing .dsc or Debian tarball; the upstream tarball is all we need.
  apt-get source --download-only "$pkg" >/dev/null 2>&1 || true
  local orig
  orig=$(ls ./*.orig.tar.* 2>/dev/null | head -n 1 || true)
  if [ -z "$orig" ]; then
    echo "setup: could not download the source of $pkg" >&2
    return 1
  fi
  tar xf "$orig"
}

build_deps() {
  local cache=$1 arch=$2   # arch: i686 or x86_64
  JPEG_VER=$(apt-cache showsrc libjpeg-turbo 2>/dev/null | awk '/^Version:/{print $2; exit}')
  PNG_VER=$(apt-cache showsrc libpng1.6 2>/dev/null | awk '/^Version:/{print $2; exit}')
  [ -n "$JPEG_VER" ] && [ -n "$PNG_VER" ] || { echo "setup: no Debian source entries for libjpeg-turbo/libpng1.6" >&2; return 1; }
  local prefix="$cache/deps/$(deps_key)/$arch"
  if [ -f "$prefix/.done" ]; then
    ln -sfn "$prefix" "$cache/deps/current-$arch"
    return 0
  fi
  echo "setup: building libjpeg-turbo $JPEG_VER and libpng $PNG_VER for $arch mingw (once)"
  local work
  work=$(mktemp -d)
  local tc
  tc="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/mingw-$arch.cmake"
  # C code our callbacks throw through must carry unwind tables.
  local cflags="-O2 -fexceptions"
  (
    cd "$work"
    mkdir jpeg png
    echo "setup:   downloading their Debian sources" >&2
    (cd jpeg && fetch_source libjpeg-turbo)
    (cd png && fetch_source libpng1.6)
    local jsrc psrc
    jsrc=$(find "$work/jpeg" -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n 1)
    psrc=$(find "$work/png" -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n 1)
    echo "setup:   libjpeg-turbo ($arch)" >&2
    cmake -S "$jsrc" -B jbuild -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$tc" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
      -DCMAKE_ASM_NASM_COMPILER=nasm >jbuild.log 2>&1 || { tail -30 jbuild.log; exit 1; }
    make -C jbuild -j"$(nproc)" install >>jbuild.log 2>&1 || { tail -30 jbuild.log; exit 1; }
    grep -q 'WITH_SIMD' "$prefix/include/jconfig.h" || true
    echo "setup:   libpng ($arch)" >&2
    cmake -S "$psrc" -B pbuild -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$tc" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DZLIB_LIBRARY=/usr/$arch-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$arch-w64-mingw32/include \
      >pbuild.log 2>&1 || { tail -30 pbuild.log; exit 1; }
    make -C pbuild -j"$(nproc)" install >>pbuild.log 2>&1 || { tail -30 pbuild.log; exit 1; }
  )
  rm -rf "$work"
  touch "$prefix/.done"
  ln -sfn "$prefix" "$cache/deps/current-$arch"
}
