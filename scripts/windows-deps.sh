#!/usr/bin/env bash
# Builds the libraries the Windows program needs, for x86_64-w64-mingw32, from Debian's own source
# packages: qtbase (Core, Gui, Widgets, Network), md4c, libzip, libsodium and SQLite. Prints the
# prefix they are installed in as its last line.
#
# Everything goes into one prefix under ${XDG_CACHE_HOME:-$HOME/.cache}/norvale/windows-deps/,
# named by a hash of this recipe (this file's text, which pins the source versions, the cross
# compiler's and the host Qt tools' versions), so every clone on the machine shares it and it is
# rebuilt only when the recipe changes. A build runs in a work folder of its own and is renamed
# into place when whole; a lock keeps two clones from building the same recipe at once. The cross
# compiles go through ccache with the work folder mapped out, so a rebuild after a small change of
# the recipe is mostly cache hits.
#
# The sources come through apt-get source, from a deb-src entry made at run time from the machine's
# own apt sources, in a private apt folder: the system's lists are left as they are.
#
# JOBS sets the parallel jobs (default: the number of cores).
set -euo pipefail

QT_VERSION=6.4.2+dfsg-10
MD4C_VERSION=0.4.8-1
LIBZIP_VERSION=1.7.3-1
LIBSODIUM_VERSION=1.0.18-1+deb12u1
SQLITE_VERSION=3.40.1-2+deb12u2

TRIPLE=x86_64-w64-mingw32
CC_W="$TRIPLE-gcc-posix"
CXX_W="$TRIPLE-g++-posix"
JOBS="${JOBS:-$(nproc)}"

log() { echo "windows-deps: $*" >&2; }

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/norvale/windows-deps"
mkdir -p "$cache_root"

recipe_hash="$(
  {
    cat "${BASH_SOURCE[0]}"
    "$CXX_W" --version | head -n 1
    "$CC_W" --version | head -n 1
    dpkg-query -W -f='${Package} ${Version}\n' qt6-base-dev-tools libz-mingw-w64-dev mingw-w64-x86-64-dev
    cmake --version | head -n 1
  } | sha256sum | cut -c 1-16
)"
prefix="$cache_root/$recipe_hash"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

exec 8>"$cache_root/.lock-$recipe_hash"
flock 8
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building the Windows libraries into $prefix (about 15 minutes on 8 cores, once per recipe)"
start_time=$SECONDS
work="$(mktemp -d "$cache_root/.work-$recipe_hash.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
src="$work/src"
mkdir -p "$stage" "$src"

# ---- sources -------------------------------------------------------------------------------------
# A private apt folder with a deb-src entry for each deb entry of the machine's own sources (the
# main suite of each URI), so apt-get source works without touching the system's lists.
apt_dir="$cache_root/apt"
downloads="$cache_root/sources"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$downloads"
APT_OPTS=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)

make_source_entries() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  local out="$apt_dir/sources.list.d/deb-src.sources"
  : >"$out.new"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: keep those of Types deb whose suites include the release itself.
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uris != "") {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: " codename
          print "Components: main"; if (signed != "") print "Signed-By: " signed; print ""
        }
        types = ""; uris = ""; suites = ""; signed = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
      END { flush() }' "$f" >>"$out.new"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk -v codename="$codename" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
        if ($(i + 1) == codename) print "deb-src" opts " " $i " " codename " main"
      }' /etc/apt/sources.list >"$apt_dir/sources.list.d/deb-src.list"
  fi
  if [ ! -s "$out.new" ] && [ ! -s "$apt_dir/sources.list.d/deb-src.list" ]; then
    log "no Debian source entry could be derived from /etc/apt"
    exit 1
  fi
  mv "$out.new" "$out"
}

apt_updated=0
# fetch NAME VERSION: downloads a source package (once per machine) into $downloads/NAME_VERSION.
fetch() {
  local name="$1" version="$2"
  local dir="$downloads/${name}_$version"
  if [ -f "$dir/.complete" ]; then
    return
  fi
  if [ "$apt_updated" = 0 ]; then
    make_source_entries
    apt-get "${APT_OPTS[@]}" -q update >&2
    apt_updated=1
  fi
  rm -rf "$dir.part"
  mkdir -p "$dir.part"
  # A package's Debian tarball can be missing from the archive while its orig tarball is there:
  # what came down is checked below rather than apt's verdict.
  (cd "$dir.part" && apt-get "${APT_OPTS[@]}" -q source --download-only "$name=$version" >&2) || true
  if ! ls "$dir.part"/*.dsc >/dev/null 2>&1 || ! ls "$dir.part"/*.orig.tar.* >/dev/null 2>&1; then
    log "cannot download the sources of $name $version"
    exit 1
  fi
  touch "$dir.part/.complete"
  rm -rf "$dir"
  mv "$dir.part" "$dir"
}

# unpack NAME VERSION DEST: the source tree with Debian's patches applied. Where the Debian tarball
# is missing from the archive, the orig tarball as it is.
unpack() {
  local name="$1" version="$2" dest="$3"
  local dir="$downloads/${name}_$version"
  local dsc
  dsc="$(ls "$dir"/*.dsc)"
  if ls "$dir"/*.debian.tar.* >/dev/null 2>&1; then
    dpkg-source --no-check -x "$dsc" "$dest" >&2
  else
    mkdir -p "$dest"
    tar -xf "$(ls "$dir"/*.orig.tar.* | head -n 1)" -C "$dest" --strip-components=1
  fi
}

# ---- the cross toolchain ---------------------------------------------------------------------------
toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC_W)
set(CMAKE_CXX_COMPILER $CXX_W)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLE $prefix $stage$prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_COMPILER_LAUNCHER ccache)
set(CMAKE_CXX_COMPILER_LAUNCHER ccache)
EOF

# The work folder's name differs from build to build: ccache sees paths relative to it.
export CCACHE_BASEDIR="$work"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
# No host .pc file may leak into a cross build.
export PKG_CONFIG_LIBDIR="/usr/$TRIPLE/lib/pkgconfig"
export PKG_CONFIG_PATH=""

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >&2
}
install_staged() {
  DESTDIR="$stage" cmake --install "$1" >&2
}

# ---- md4c ----------------------------------------------------------------------------------------
fetch md4c "$MD4C_VERSION"
unpack md4c "$MD4C_VERSION" "$src/md4c"
cmake_cross -S "$src/md4c" -B "$work/build-md4c" -DBUILD_SHARED_LIBS=ON -DBUILD_MD2HTML_EXECUTABLE=OFF
cmake --build "$work/build-md4c" -j "$JOBS" >&2
install_staged "$work/build-md4c"

# ---- libzip --------------------------------------------------------------------------------------
# zlib from libz-mingw-w64-dev, Windows' own crypto for encrypted entries, no other backend, no tools.
fetch libzip "$LIBZIP_VERSION"
unpack libzip "$LIBZIP_VERSION" "$src/libzip"
cmake_cross -S "$src/libzip" -B "$work/build-libzip" -DBUILD_SHARED_LIBS=ON \
  -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
cmake --build "$work/build-libzip" -j "$JOBS" >&2
install_staged "$work/build-libzip"

# ---- libsodium -----------------------------------------------------------------------------------
# Debian's orig tarball is the release tag without a configure script: autoreconf makes it.
fetch libsodium "$LIBSODIUM_VERSION"
unpack libsodium "$LIBSODIUM_VERSION" "$src/libsodium"
(
  cd "$src/libsodium"
  autoreconf -fi >&2 2>/dev/null
  CC="ccache $CC_W" ./configure --host="$TRIPLE" --prefix="$prefix" --disable-static --enable-shared \
    --disable-dependency-tracking >&2
  make -j "$JOBS" >&2
  make install DESTDIR="$stage" >&2
)

# ---- SQLite --------------------------------------------------------------------------------------
# The amalgamation is made on the host (it needs tclsh), then compiled once for Windows.
fetch sqlite3 "$SQLITE_VERSION"
unpack sqlite3 "$SQLITE_VERSION" "$src/sqlite3"
(
  mkdir -p "$work/build-sqlite3"
  cd "$work/build-sqlite3"
  "$src/sqlite3/configure" --disable-tcl >&2
  make sqlite3.c >&2
  mkdir -p "$stage$prefix/bin" "$stage$prefix/lib" "$stage$prefix/include"
  ccache "$CC_W" -O2 -c -o sqlite3.o sqlite3.c -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_DQS=0
  "$CC_W" -shared -o "$stage$prefix/bin/sqlite3.dll" sqlite3.o \
    -Wl,--out-implib,"$stage$prefix/lib/libsqlite3.dll.a"
  cp sqlite3.h sqlite3ext.h "$stage$prefix/include/"
)

# ---- qtbase --------------------------------------------------------------------------------------
# Core, Gui, Widgets and Network (the test driver's channel to a program under wine), with the
# Windows platform plugin and its DirectWrite font engine, and the
# image formats of qtbase. The host's Qt tools (moc, rcc, uic) of the same version do the code
# generation. Tablet events are off: Debian's tarball drops the wintab headers the plugin needs
# for them. Direct2D stays on: without it 6.4.2 does not link qwindows.dll and has no DirectWrite.
fetch qt6-base "$QT_VERSION"
unpack qt6-base "$QT_VERSION" "$src/qtbase"
log "qtbase: configuring"
cmake_cross -S "$src/qtbase" -B "$work/build-qtbase" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DINPUT_openssl=no \
  -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
  -DFEATURE_system_zlib=ON -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
  -DFEATURE_sql_sqlite=OFF
log "qtbase: building"
nice -n 10 cmake --build "$work/build-qtbase" -j "$JOBS" >&2
install_staged "$work/build-qtbase"
rm -rf "$work/build-qtbase" "$src/qtbase"

# ---- into place ----------------------------------------------------------------------------------
touch "$stage$prefix/.complete"
mv "$stage$prefix" "$prefix"
log "done in $((SECONDS - start_time)) s"
echo "$prefix"
