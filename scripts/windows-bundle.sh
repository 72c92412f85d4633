#!/usr/bin/env bash
# Lays out the Windows bundle and zips it:
#   windows-bundle.sh SOURCE_DIR BUILD_DIR DEPS_PREFIX VERSION
#
# BUILD_DIR/bundle holds Norvale.exe and data/ with app.dll and qs_core.dll (the cross build's
# output). This adds what they need at run time into data/: the assets, Qt's Chinese texts, the
# icon font, the tray and window icons, Qt's Windows platform and image plugins, libzip (loaded
# when a Word file is first written or read), and every DLL of the import graph of those files
# found in the libraries' prefix or the cross compiler's runtime. Everything is stripped, and the
# folder is zipped as BUILD_DIR/Norvale-VERSION-win64.zip with one top folder, Norvale/: what a
# user unzips and starts.
set -euo pipefail

source_dir="$1"
build_dir="$2"
deps="$3"
version="$4"

TRIPLE=x86_64-w64-mingw32
bundle="$build_dir/bundle"
data="$bundle/data"
runtime_dirs=("$deps/bin" "/usr/lib/gcc/$TRIPLE/12-posix" "/usr/$TRIPLE/lib" "/usr/$TRIPLE/bin")

for f in "$bundle/Norvale.exe" "$data/app.dll" "$data/qs_core.dll"; do
  [ -f "$f" ] || { echo "windows-bundle: $f is missing" >&2; exit 1; }
done

# ---- assets --------------------------------------------------------------------------------------
mkdir -p "$data/assets" "$data/translations" "$data/fonts"
cp -r "$source_dir/assets/." "$data/assets/"
qm="$(ls /usr/share/qt6/translations/qtbase_zh_CN.qm 2>/dev/null || true)"
[ -n "$qm" ] || { echo "windows-bundle: qtbase_zh_CN.qm not found (qt6-translations-l10n)" >&2; exit 1; }
cp "$qm" "$data/translations/"
cp /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf "$data/fonts/"

# The icon files are drawn from the application mark by the same small tool as on Linux, built for
# this machine.
icon_maker="$build_dir/host-tools/tray_icon_maker"
if [ ! -x "$icon_maker" ] || [ "$source_dir/tools/tray_icon_maker.cpp" -nt "$icon_maker" ] ||
  [ "$source_dir/kit/widgets/app_logo.cpp" -nt "$icon_maker" ]; then
  mkdir -p "$build_dir/host-tools"
  /usr/lib/qt6/libexec/moc "$source_dir/kit/widgets/app_logo.h" -o "$build_dir/host-tools/moc_app_logo.cpp"
  # shellcheck disable=SC2046
  ccache g++ -std=c++20 -O1 -fPIC -I"$source_dir" -o "$icon_maker" \
    "$source_dir/tools/tray_icon_maker.cpp" "$source_dir/kit/widgets/app_logo.cpp" \
    "$build_dir/host-tools/moc_app_logo.cpp" $(pkg-config --cflags --libs Qt6Gui Qt6Widgets)
fi
QT_QPA_PLATFORM=offscreen "$icon_maker" "$data/assets/tray" >/dev/null

# ---- Qt's plugins and the libraries loaded by name -----------------------------------------------
# No style plugin: the app draws with Qt's own Fusion on every system (kit/app_style.h), and a
# folder of styles would only be searched at start.
rm -rf "$data/styles"
mkdir -p "$data/platforms" "$data/imageformats"
cp "$deps/plugins/platforms/qwindows.dll" "$data/platforms/"
cp "$deps/plugins/imageformats/"*.dll "$data/imageformats/"
cp "$deps/bin/libzip.dll" "$deps/bin/sqlite3.dll" "$data/"

# ---- the import graph ----------------------------------------------------------------------------
# Every DLL a file of the bundle imports, found in the prefix or the compiler's runtime, goes into
# data/ (the loader finds app.dll's imports beside it; Norvale.exe itself is linked statically).
# Windows' own DLLs are found nowhere here and stay out.
find_runtime() {
  local name="$1" dir
  for dir in "${runtime_dirs[@]}"; do
    if [ -f "$dir/$name" ]; then
      echo "$dir/$name"
      return
    fi
  done
}
changed=1
while [ "$changed" = 1 ]; do
  changed=0
  while IFS= read -r -d '' pe; do
    while IFS= read -r name; do
      [ -f "$data/$name" ] && continue
      found="$(find_runtime "$name")"
      if [ -n "$found" ]; then
        cp "$found" "$data/$name"
        changed=1
      fi
    done < <("$TRIPLE-objdump" -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done < <(find "$bundle" -type f \( -name '*.dll' -o -name '*.exe' \) -print0)
done

# ---- strip and zip -------------------------------------------------------------------------------
find "$bundle" -type f \( -name '*.dll' -o -name '*.exe' \) -exec "$TRIPLE-strip" --strip-unneeded {} +

zip_path="$build_dir/Norvale-$version-win64.zip"
stage="$(mktemp -d "$build_dir/.zip.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cp -r "$bundle" "$stage/Norvale"
rm -f "$zip_path.part"
(cd "$stage" && zip -q -r -X "$zip_path.part" Norvale)
mv "$zip_path.part" "$zip_path"
echo "windows-bundle: $zip_path ($(du -h "$zip_path" | cut -f1))"
