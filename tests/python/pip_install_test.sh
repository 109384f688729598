#!/usr/bin/env bash
# pip install . (offline: --no-build-isolation --no-index, with Debian's
# setuptools, wheel, venv and pybind11) into a fresh virtual environment
# that sees the system's NumPy and scipy, checks that the module and its stub
# landed there, and runs the Python tests against that installed module.
# Usage: tests/python/pip_install_test.sh <release_build_dir>
#   (the build gives the tests the two programs and dump_solution)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "Usage: $0 <release_build_dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$venv"
(cd "$root" && "$venv/bin/pip" install --no-build-isolation --no-index .)

# The module must come from the environment, with its stub beside it.
"$venv/bin/python" - <<'PY'
import pathlib, sys
import coopt
module = pathlib.Path(coopt.__file__)
assert module.is_relative_to(sys.prefix), f"coopt imported from {module}, not {sys.prefix}"
assert (module.parent / "coopt.pyi").is_file(), "coopt.pyi is not installed beside the module"
print(f"installed: {module}")
PY

cd "$root/tests/python"
env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 \
  TALQUIN="$build/talquin" VORNISH="$build/vornish" \
  DUMP_SOLUTION="$build/tests/dump_solution" COOPT_SOURCE_DIR="$root" \
  "$venv/bin/python" -W ignore::PendingDeprecationWarning -m unittest -v \
  test_coopt test_linear_sum_assignment
