#!/usr/bin/env bash
# Runs a Windows test program under wine on a virtual X screen: wine_test.sh PROGRAM [ARGS...]
# A PROGRAM that is not an .exe runs as it is, on the same screen and prefix (WINEPREFIX set), to
# start Windows programs itself.
#
# The wine prefix (about 0.7 GB) is made once per machine under $HOME/.cache/norvale/wine, or in
# $NORVALE_WINE_FALLBACK_DIR (the build folder) when HOME is not writable, and reused while its
# stamp matches. It is made without the Mono and Gecko installers, with the display at 96 DPI, and
# with wine's own fonts and a CJK face in its Fonts folder, standing in for the Chinese UI fonts and
# linked behind the Latin ones: a Chinese Windows has UI fonts that write Chinese, a bare prefix has
# none. It reports Windows 10, and the user's Documents and the other shell folders are folders
# inside the prefix, not links to this machine's home.
#
# The programs run as on a Chinese Windows: wine takes its language and code pages from a zh_CN.UTF-8
# locale, made once beside the prefix when the system has none (a locale that does not exist would
# leave wine with ASCII file names). NORVALE_WINE_DPI sets the display's DPI for one run (96 is
# 100 %, 144 is 150 %).
set -euo pipefail

program="$1"
shift

base=""
if [ -n "${HOME:-}" ] && mkdir -p "$HOME/.cache/norvale" 2>/dev/null && [ -w "$HOME/.cache/norvale" ]; then
  base="$HOME/.cache/norvale"
else
  base="${NORVALE_WINE_FALLBACK_DIR:-$(dirname "$program")}"
  mkdir -p "$base"
fi

export WINEPREFIX="$base/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stamp="$(wine --version) norvale-prefix-5"

# One run at a time on this machine: the prefix's desktop process belongs to the X screen of the run
# that started it, so runs on different screens must not share it.
exec 9>"$base/wine.lock"
flock 9
# Holding the lock, no other run is going: a server still up is left from a run that was killed
# before it could end its own, tied to a screen that is gone, and would hang every program started.
wineserver --kill 9>&- 2>/dev/null || true
if [ "$(cat "$WINEPREFIX/norvale.stamp" 2>/dev/null || true)" != "$stamp" ]; then
  echo "wine_test: making the wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  {
    wineboot --init
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
    # Windows not handed to a window manager: a bare X server has none, and wine would wait for it.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    wineserver --wait
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc \
      "$WINEPREFIX/drive_c/windows/Fonts/"
    # Signs no CJK face has (the minutes' to-do box ☐) come from Windows' Segoe UI Symbol, for
    # which DejaVu Sans stands in.
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI Symbol" /t REG_SZ /d 'DejaVu Sans' /f
    for face in SimSun NSimSun SimHei "Microsoft YaHei" "Microsoft YaHei UI"; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'Noto Sans CJK SC' /f
    done
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC\0NotoSansCJK-Bold.ttc,Noto Sans CJK SC Bold' /f
    done
    # The captions wine draws itself (Windows' file dialogs' titles) in a face with Chinese glyphs,
    # as a Chinese Windows draws them: Microsoft YaHei UI, 400, GB2312, which the replacement above
    # makes Noto Sans CJK (a LOGFONTW; wine's own default, MS Shell Dlg bold, drew them as boxes).
    wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionFont /t REG_BINARY /f /d \
      f5ffffff0000000000000000000000009001000000000086000000224d006900630072006f0073006f006600740020005900610048006500690020005500490000000000000000000000000000000000000000000000000000000000
    wineserver --wait
  } >/dev/null 2>&1 9>&-
  echo "$stamp" >"$WINEPREFIX/norvale.stamp"
fi

# The system the program's manifest names, Windows 10 (wine's own default is Windows 7), and the
# user's Desktop, Documents, Downloads, Music, Pictures and Videos as folders of the prefix's own
# (wineboot links them to this machine's home, which the runs would then write into). Checked on
# every run, so that a prefix made before these lines gets them too.
if [ ! -f "$WINEPREFIX/norvale.win10" ]; then
  wine winecfg -v win10 >/dev/null 2>&1 9>&-
  wineserver --wait 9>&- 2>/dev/null || true
  touch "$WINEPREFIX/norvale.win10"
fi
for shell_folder in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do
  if [ -L "$shell_folder" ]; then
    rm "$shell_folder"
    mkdir "$shell_folder"
  fi
done

if ! LC_ALL=zh_CN.UTF-8 locale charmap 2>/dev/null | grep -q UTF-8; then
  if [ ! -d "$base/locale/zh_CN.UTF-8" ]; then
    mkdir -p "$base/locale"
    localedef -i zh_CN -f UTF-8 "$base/locale/zh_CN.UTF-8" 9>&-
  fi
  export LOCPATH="$base/locale"
fi

dpi="${NORVALE_WINE_DPI:-96}"
if [ "$(cat "$WINEPREFIX/norvale.dpi" 2>/dev/null || echo 96)" != "$dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 9>&-
  wineserver --wait 9>&- 2>/dev/null || true
  echo "$dpi" >"$WINEPREFIX/norvale.dpi"
fi

# A random first display number keeps parallel runs from racing for the same one.
status=0
launcher=(wine)
case "$program" in
  *.exe) ;;
  *) launcher=() ;;
esac
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${NORVALE_WINE_SCREEN:-2560x1600x24}" \
  "${launcher[@]}" "$program" "$@" 9>&- || status=$?
# The screen is gone now: end this run's wine processes so the next run starts on its own.
wineserver --kill 9>&- 2>/dev/null || true
exit "$status"
