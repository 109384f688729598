# Sourced by bench/run.sh and bench/scale.sh: draws the figures of a
# table with bench/figures.py when matplotlib is there.
#   draw_figures <python> <table> <figures folder>
draw_figures() {
  echo
  echo "table: $2"
  if "$1" -c 'import matplotlib' 2>/dev/null; then
    "$1" bench/figures.py "$2" "$3"
  else
    echo "(matplotlib not installed: apt-get install python3-matplotlib for the figures)"
  fi
}
