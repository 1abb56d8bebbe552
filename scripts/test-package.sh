#!/usr/bin/env bash
# Checks the Debian package as a user meets it:
#   scripts/test-package.sh [DEB]     (default: build-deb/sicharo_<version>_<architecture>.deb,
#                                      made by scripts/package-deb.sh)
# Its control data and dependencies, an install with dpkg into an empty root, the files there,
# the desktop entry (desktop-file-validate), the manual page (man), `sicharo /s` started by root
# (it must leave nothing beside the program and take no other user's jobs away, and a job file
# with jobs that an older version left beside it must be named on standard error), and
# `sicharo /s` without "/f" started by a normal user (uid 65534 when run as root) from a program
# folder that user cannot write: it must make ~/.config/sicharo/sicharo.ini, end with 0, and run
# a job from that file.
# Needs no network; everything happens in a temporary directory removed at the end.
set -euo pipefail
umask 022  # the user started below must reach the folders made here

repo="$(cd "$(dirname "$0")/.." && pwd)"
source "$repo/scripts/package-checks.sh"
version="$(project_version "$repo")"
[ -n "$version" ] || { echo "test-package.sh: no version in $repo/CMakeLists.txt" >&2; exit 1; }
deb="$(realpath "${1:-$repo/build-deb/sicharo_${version}_$(dpkg --print-architecture).deb}")"
[ -f "$deb" ] || { echo "test-package.sh: no package at $deb (scripts/package-deb.sh)" >&2; exit 1; }

work="$(mktemp -d /tmp/sicharo-package.XXXX)"
root="$work/root"
cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"

contains() {  # contains FILE TEXT...: every text occurs in the file
  local file="$1"
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$file" || { echo "missing: $text"; return 1; }
  done
}

echo "=== $deb"
# The control data: name, version and architecture as the file name says, and dependencies on
# the shared libraries the program calls itself (zlib comes with libpng's package).
dpkg-deb -f "$deb" Package Version Architecture Depends >"$work/control"
check "control data" contains "$work/control" "Package: sicharo" "Version: $version" \
  "Architecture: $(dpkg --print-architecture)" "libc6" "libqt6widgets6" "libqt6gui6" "libqt6dbus6" "libpng16-16"
check "apt can resolve its dependencies (simulated install)" apt-get install -s -qq "$deb"

# An install into an empty root: dpkg's own database, no other package.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
not_root=()
[ "$(id -u)" -eq 0 ] || not_root=(--force-not-root)
check "dpkg --root install" dpkg --root="$root" --log=/dev/null --force-depends "${not_root[@]}" \
  -i "$deb"

files_present() {
  local expected=(usr/bin/sicharo usr/share/sicharo/installed usr/share/applications/sicharo.desktop
                  usr/share/icons/hicolor/scalable/apps/sicharo.svg
                  usr/share/man/man1/sicharo.1.gz)
  for size in 16 32 48 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/sicharo.png")
  done
  for f in "${expected[@]}"; do
    [ -f "$root/$f" ] || { echo "missing: /$f"; return 1; }
  done
  [ -x "$root/usr/bin/sicharo" ] || { echo "/usr/bin/sicharo is not executable"; return 1; }
  # Nothing else is installed.
  local count
  count="$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print | wc -l)"
  [ "$count" -eq "${#expected[@]}" ] || { echo "$count files instead of ${#expected[@]}"; return 1; }
  for size in 16 32 48 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/sicharo.png" |
      grep -qF "PNG image data, $size x $size," || { echo "icon $size: wrong size"; return 1; }
  done
  file "$root/usr/share/icons/hicolor/scalable/apps/sicharo.svg" | grep -qF "SVG" ||
    { echo "the scalable icon is no SVG"; return 1; }
}
check "installed files" files_present
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/sicharo.desktop"
check "the desktop entry starts the installed program" \
  contains "$root/usr/share/applications/sicharo.desktop" "Exec=sicharo" "Icon=sicharo"

# The manual page as `man sicharo` finds it, without warnings from the formatter.
MANPATH="$root/usr/share/man" MANWIDTH=80 man --warnings sicharo 2>"$work/man.err" |
  col -b >"$work/man.txt" || true
check "man sicharo: switches, job file, exit codes, files, cron and systemd" \
  contains "$work/man.txt" "SICHARO(1)" "/f Auftragsdatei" "/s" "DeleteLimit" "RÜCKGABEWERT" \
  "~/.config/sicharo/sicharo.ini" "Error.log" "/usr/bin/sicharo /s" "OnCalendar=" "sicharo.timer"
check "man sicharo: no formatter warnings" test ! -s "$work/man.err"

# A normal user, with a fresh home and no "/f", from the installed program.
home="$work/home"
mkdir -p "$home" "$work/src"
echo "alpha" >"$work/src/a.txt"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod a-w "$root/usr/bin"
fi
run_user() {
  (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" "${as_user[@]}" "$@")
}
cannot_write_program_folder() {
  ! run_user test -w "$root/usr/bin"
}
check "the user cannot write the program's folder" cannot_write_program_folder
version_printed() {
  [ "$(run_user "$root/usr/bin/sicharo" --version)" = "Sicharo $version" ]
}
check "sicharo --version" version_printed

# Root's run (the cron example in root's crontab, or sudo) before any user's: it has its own job
# file and leaves nothing beside the program, where every user's program would find it.
roothome="$work/roothome"
mkdir -p "$roothome"
run_root() {
  (cd "$roothome" && env -i PATH=/usr/bin:/bin HOME="$roothome" "$root/usr/bin/sicharo" "$@")
}
root_run() {
  local output
  output="$(run_root /s 2>&1)" || { echo "exit $?: $output"; return 1; }
  [ -z "$output" ] || { echo "output: $output"; return 1; }
  [ -f "$roothome/.config/sicharo/sicharo.ini" ] || { echo "no job file of root's own"; return 1; }
  [ "$(ls -A "$root/usr/bin")" = "sicharo" ] || { ls -A "$root/usr/bin"; return 1; }
}
check "sicharo /s as root makes root's own job file and nothing in /usr/bin" root_run
first_run() {
  local output
  output="$(run_user "$root/usr/bin/sicharo" /s 2>&1)" || { echo "exit $?: $output"; return 1; }
  [ -z "$output" ] || { echo "output: $output"; return 1; }
  [ -f "$home/.config/sicharo/sicharo.ini" ] || { echo "no ~/.config/sicharo/sicharo.ini"; return 1; }
  [ ! -e "$root/usr/bin/sicharo.ini" ] || { echo "a job file beside the program"; return 1; }
  [ ! -e "$home/Error.log" ] || { cat "$home/Error.log"; return 1; }
}
check "sicharo /s as a normal user makes ~/.config/sicharo/sicharo.ini, exit 0" first_run
job_run() {
  printf '[Job_1]\r\nSource = %s/\r\nDestination = %s/\r\nReport = \r\nRecursive = 1\r\n' \
    "$work/src" "$home/backup" >"$home/.config/sicharo/sicharo.ini"
  mkdir -p "$home/backup"
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$home/backup"
  run_user "$root/usr/bin/sicharo" /s || { echo "exit $?"; return 1; }
  cmp "$work/src/a.txt" "$home/backup/a.txt"
}
check "sicharo /s runs the job of that file" job_run

# An older version's job file with jobs beside the program: root's run says that it is no longer
# read and where root's jobs live now, and ends with 1 as it has none; the user's job still runs.
left_behind() {
  local output status=0
  [ "$(id -u)" -eq 0 ] || chmod u+w "$root/usr/bin"
  printf '[Job_1]\r\nSource = %s/\r\nDestination = %s/\r\n' "$work/src" "$work/old-backup" \
    >"$root/usr/bin/sicharo.ini"
  [ "$(id -u)" -eq 0 ] || chmod a-w "$root/usr/bin"
  output="$(run_root /s 2>&1)" || status=$?
  [ "$status" -eq 1 ] || { echo "exit $status: $output"; return 1; }
  grep -qF "sicharo: Die Auftragsdatei $root/usr/bin/sicharo.ini neben dem Programm wird nicht mehr gelesen." <<<"$output" &&
    grep -qF "$roothome/.config/sicharo/sicharo.ini" <<<"$output" || { echo "output: $output"; return 1; }
  [ ! -e "$work/old-backup" ] || { echo "the old file's job ran"; return 1; }
  rm -f "$home/backup/a.txt"
  run_user "$root/usr/bin/sicharo" /s || { echo "the user's run: exit $?"; return 1; }
  cmp "$work/src/a.txt" "$home/backup/a.txt"
}
check "a job file left beside the program is named, not read; the user's job runs" left_behind

checks_end "package"
