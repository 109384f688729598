"""Builds the Python module coopt with the project's CMake (pyproject.toml).

The module is the CMake target coopt_python (python/CMakeLists.txt), built
in setuptools' temporary folder for the interpreter running pip; the built
coopt.*.so and the stub coopt.pyi are then put where setuptools installs
from. The version is the project's, from CMakeLists.txt.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(coopt VERSION ([0-9.]+)", text).group(1)


def pybind11_arguments():
    """pybind11's CMake package: the pip package's when importable (a build
    in isolation), else where CMake finds it (Debian's pybind11-dev)."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             "-DCOOPT_TESTS=OFF", "-DCOOPT_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
             *pybind11_arguments()],
            check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(build), "--target", "coopt_python", "-j", jobs],
                       check=True)
        built = build / "python"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        module = next(built.glob("coopt.*.so"))
        shutil.copyfile(module, target)
        shutil.copyfile(built / "coopt.pyi", target.parent / "coopt.pyi")


setup(
    version=project_version(),
    ext_modules=[Extension("coopt", sources=[])],
    # One extension module and no packages (src/ holds C++, not a package).
    packages=[],
    py_modules=[],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
