#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds tests/consumer
# against it with find_package(coopt): the installed headers must be exactly
# the public face, their comments must name no header left uninstalled,
# and the consumer must print the alignment the README
# shows. The README's "From C++" block must be tests/consumer/main.cpp,
# line for line, and its output block what the consumer prints. The Python
# module, when built, must import from the prefix. A second program, built
# with -DNDEBUG (public_face.cpp), keeps its own assert off, its own global
# Matrix and its own header guarded by MATRIX_H, sees no name of the
# system's memory mapping, while the matrix's checks still report.
# Usage: tests/consumer/consumer_test.sh <source_dir> <build_dir> <c++ compiler>
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "Usage: $0 <source_dir> <build_dir> <c++ compiler>" >&2
  exit 2
fi
source_dir=$1
build=$2
compiler=$3
cmake=${CMAKE:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block of the given language after the README heading.
readme_block() {
  awk -v heading="$1" -v fence="\`\`\`$2" '
    $0 == heading { in_section = 1; next }
    in_section && /^## / { exit }
    in_section && !in_block && $0 == fence { in_block = 1; next }
    in_block && $0 == "```" { exit }
    in_block { print }
  ' "$source_dir/README.md"
}

failed=0
if ! diff -u <(readme_block "## From C++" cpp) "$source_dir/tests/consumer/main.cpp" > "$work/diff"; then
  echo "README.md's From C++ example differs from tests/consumer/main.cpp:" >&2
  cat "$work/diff" >&2
  failed=1
fi

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
headers=$(cd "$work/prefix/include" && find . -type f | sort | tr '\n' ' ')
if [ "$headers" != "./coopt/coopt.h ./coopt/matrix.h ./coopt/stopped.h ./coopt/zeroed_blocks.h " ]; then
  echo "installed headers: $headers(expected coopt/coopt.h, matrix.h, stopped.h, zeroed_blocks.h)" >&2
  failed=1
fi

# The installed headers' comments send readers only to installed headers
# (a system header is named in angle brackets).
for header in "$work/prefix/include/coopt/"*.h; do
  for named in $(grep -o '//.*' "$header" | grep -oE '(^|[^<A-Za-z0-9_/])[A-Za-z_][A-Za-z0-9_]*\.h\b' |
                 sed -E 's/^[^A-Za-z_]//' | sort -u); do
    if [ ! -f "$work/prefix/include/coopt/$named" ]; then
      echo "$(basename "$header")'s comments name $named, which is not installed" >&2
      failed=1
    fi
  done
done

if ! "$cmake" -S "$source_dir/tests/consumer" -B "$work/consumer" \
    -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_COMPILER="$compiler" \
    > "$work/configure.log" 2>&1 ||
   ! "$cmake" --build "$work/consumer" > "$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log" >&2 2>/dev/null || true
  echo "the consumer does not build against the installed package" >&2
  exit 1
fi
"$work/consumer/consumer" > "$work/output"
if ! diff -u <(readme_block "## From C++" text) "$work/output" >&2; then
  echo "the consumer's output differs from README.md's" >&2
  failed=1
fi

# Built with -DNDEBUG, public_face keeps its own assert off after including
# the header, and the matrix's checks still report an index out of range.
if ! "$work/consumer/public_face"; then
  echo "including <coopt/coopt.h> turned the includer's assert back on" >&2
  failed=1
fi
if "$work/consumer/public_face" check 2> "$work/check" ||
   ! grep -q 'matrix\.h:139: T& Matrix<T>::operator()(int, int) \[with T = double\]: Assertion `x < m_rows'"'"' failed' "$work/check"; then
  echo "the matrix's check did not report an index out of range under NDEBUG:" >&2
  cat "$work/check" >&2
  failed=1
fi

# Where the Python module was built, it is installed beside its stub, and
# the interpreter it was built for imports it from there.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
if grep -q '^COOPT_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  module_dir=$(sed -n 's/^COOPT_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ ! -f "$work/prefix/$module_dir/coopt.pyi" ]; then
    echo "missing: $module_dir/coopt.pyi" >&2
    failed=1
  fi
  imported=$(cd "$work" && PYTHONPATH="$work/prefix/$module_dir" "$python" -c \
    'import coopt; print(coopt.__file__); print(coopt.solve([[4, 1, 3], [2, 0, 5], [3, 2, 2]])[0])')
  case $imported in
    "$work/prefix/$module_dir/coopt."*".so"$'\n'"[1 0 2]") ;;
    *) echo "the installed module does not import from $module_dir: $imported" >&2; failed=1 ;;
  esac
fi
[ $failed -ne 0 ] || echo "consumer built against $work/prefix and printed the README's output"
exit $failed
