# Sourced by the scripts that run the Windows program under Wine (scripts/test-windows.sh,
# scripts/screenshots-windows.sh): one quiet, repeatable Wine for both.

# wine_environment BUILD_DIR: a private prefix and home inside BUILD_DIR, LC_ALL=C.UTF-8 (Wine
# takes the ANSI code page from the locale: Windows-1252 then, and names with umlauts work), no
# debug chatter, no menu builder.
wine_environment() {
  export WINEPREFIX="$1/wine-prefix"
  export HOME="$1/wine-home"
  export LC_ALL=C.UTF-8
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  export WINEARCH=win64
  mkdir -p "$HOME"
}

# wine_prefix LOG_FILE: makes the prefix once (about 700 MB; wineboot's output goes to LOG_FILE)
# and copies the fonts into it, as Debian's Wine does not find them.
wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 600 wineboot --init >"$1" 2>&1
    timeout 120 wineserver -w
  fi
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  mkdir -p "$fonts"
  for font in /usr/share/wine/fonts/*; do
    [ -f "$fonts/$(basename "$font")" ] || cp "$font" "$fonts/"
  done
}
