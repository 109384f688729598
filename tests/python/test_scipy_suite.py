"""scipy's own tests of linear_sum_assignment, as the installed scipy ships
them (scipy/optimize/tests/test_linear_assignment.py), run unchanged but for
the import: coopt.linear_sum_assignment in place of scipy's. Skipped where
scipy or its tests are not installed.

The file is written for pytest; where pytest is missing, the few of its
names the file uses (raises, warns, mark.parametrize) stand in for it.
"""

import contextlib
import importlib.util
import inspect
import itertools
import re
import sys
import types
import unittest
from pathlib import Path

SCIPY_IMPORT = "from scipy.optimize import linear_sum_assignment\n"


def scipy_test_file():
    spec = importlib.util.find_spec("scipy")
    if spec is None or spec.origin is None:
        return None
    path = Path(spec.origin).parent / "optimize" / "tests" / "test_linear_assignment.py"
    return path if path.is_file() else None


def pytest_stand_in():
    """pytest.raises, pytest.warns and pytest.mark.parametrize, enough for
    the file: parametrize records its cases on the function, unread."""
    module = types.ModuleType("pytest")

    @contextlib.contextmanager
    def raises(expected, match=None):
        try:
            yield
        except expected as error:
            if match is not None and not re.search(match, str(error)):
                raise AssertionError(f"{str(error)!r} does not match {match!r}") from error
        else:
            raise AssertionError(f"{expected.__name__} not raised")

    @contextlib.contextmanager
    def warns(expected, match=None):
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            yield caught
        if not any(issubclass(w.category, expected) for w in caught):
            raise AssertionError(f"{expected.__name__} not warned")

    def parametrize(names, values):
        # values may be an iterator shared between files: read only when run.
        names = [n.strip() for n in names.split(",")] if isinstance(names, str) else list(names)

        def mark(function):
            function.parameter_sets = getattr(function, "parameter_sets", []) + [(names, values)]
            return function
        return mark

    module.raises = raises
    module.warns = warns
    module.mark = types.SimpleNamespace(parametrize=parametrize)
    return module


def cases_of(function):
    """Keyword arguments for every case of a test function (one when it is
    not parametrized; stacked parametrizations multiply)."""
    sets = getattr(function, "parameter_sets", None)
    if sets is None:
        pytestmark = getattr(function, "pytestmark", [])
        sets = [(list(m.args[0].split(",")) if isinstance(m.args[0], str) else list(m.args[0]),
                 list(m.args[1])) for m in pytestmark if m.name == "parametrize"]
    per_set = []
    for names, values in sets:
        names = [n.strip() for n in names]
        per_set.append([dict(zip(names, v if len(names) > 1 else (v,))) for v in values])
    for combination in itertools.product(*per_set):
        merged = {}
        for part in combination:
            merged.update(part)
        yield merged


@unittest.skipIf(scipy_test_file() is None, "scipy's tests are not installed (python3-scipy)")
class ScipySuiteTest(unittest.TestCase):
    def test_scipys_file_passes_with_coopt_imported(self):
        path = scipy_test_file()
        source = path.read_text()
        self.assertIn(SCIPY_IMPORT, source)
        source = source.replace(SCIPY_IMPORT, "from coopt import linear_sum_assignment\n")
        try:
            import pytest  # noqa: F401
        except ImportError:
            sys.modules["pytest"] = pytest_stand_in()
        namespace = {"__name__": "scipy_linear_assignment_tests", "__file__": str(path)}
        exec(compile(source, str(path), "exec"), namespace)
        import coopt
        self.assertIs(namespace["linear_sum_assignment"], coopt.linear_sum_assignment)
        tests = [(name, f) for name, f in namespace.items()
                 if name.startswith("test_") and inspect.isfunction(f)]
        self.assertGreaterEqual(len(tests), 9)
        for name, function in tests:
            for arguments in cases_of(function):
                with self.subTest(test=name, **{k: repr(v)[:60] for k, v in arguments.items()}):
                    function(**arguments)


if __name__ == "__main__":
    unittest.main()
