# Sourced by scripts/screenshots.sh and scripts/screenshots-windows.sh: the demo data and the
# steps with which both drive the program's windows on the virtual display.

# make_demo_tree DIR FILES FOLDERS: DIR/Fotos with FILES small files in FOLDERS folders, an empty
# DIR/Backup and an empty job file DIR/jobs.ini (no jobs yet).
make_demo_tree() {
  local d f dir
  mkdir -p "$1/Fotos" "$1/Backup"
  for ((d = 0; d < $3; d++)); do
    dir="$1/Fotos/Album $((2001 + d))"
    mkdir -p "$dir"
    for ((f = 0; f < $2 / $3; f++)); do
      echo "Bild $f" >"$dir/bild_$f.jpg"
    done
  done
  : >"$1/jobs.ini"
}

# Whether DIR holds at least N files.
has_files() {  # has_files DIR N
  [ "$(find "$1" -type f 2>/dev/null | wc -l)" -ge "$2" ]
}

# Finds the visible window whose title is exactly $1 and prints its id.
window_id() {
  xdotool search --onlyvisible --name "^$1\$" | head -n 1
}

# Clicks at x y within the client area of window $1.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# A PNG of the window $1 with its title bar and frame.
shoot() {
  xdotool mousemove 0 0  # no hover highlight, no tool tip
  sleep 0.8
  import -frame -window "$1" "$2"
}
