/*
 * Offers linear_sum_assignment to Python straight through the C API. call sorts positional and
 * keyword arguments into two slots, then solve converts the costs, runs the engine through
 * run_interruptible and hands back the index arrays. Failures end as a pending Python exception
 * and a null return, since no C++ exception may pass into the interpreter's C code.
 * drop_in_function wraps call in a function object whose definition and docstring are static.
 */
#include "drop_in_call.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.h"
#include "interrupt_runner.h"

namespace coopt_python {
namespace {

namespace py = pybind11;

PyObject* solve(PyObject* cost_matrix, PyObject* maximize) {
  // A null maximize was not given and counts as false; -1 means the truth test raised, with its
  // exception already pending.
  const int truth = maximize == nullptr ? 0 : PyObject_IsTrue(maximize);  // as scipy reads it
  if (truth < 0) return nullptr;
  const ScipyCosts costs = scipy_costs(cost_matrix);
  const coopt::CostsView view = costs.view();
  // The engine writes the pairs into the result's own arrays.
  IndexArrays pair(static_cast<std::size_t>(std::max(0, std::min(view.rows, view.columns))));
  // A 100 x 200 matrix counts as 100 * 100 * 200 = 2,000,000 steps, so it stays on this thread but
  // runs without the GIL.
  const coopt::AssignmentStatus status =
      run_interruptible(work_of(view.rows, view.columns), [&](const std::atomic<bool>* stop) {
        return coopt::linear_sum_assignment(view.costs, view.rows, view.columns, truth != 0, pair.places(), stop);
      });
  if (status != coopt::AssignmentStatus::OPTIMAL) raise_for_status(status);
  return pair.release();
}

// (cost_matrix, maximize=False), either positional or by keyword, in
// Python's own words for a call that does not fit.
PyObject* call(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
  PyObject* given[2] = {nullptr, nullptr};
  static const char* const names[2] = {"cost_matrix", "maximize"};
  if (count > 2) {
    PyErr_Format(PyExc_TypeError, "linear_sum_assignment() takes at most 2 arguments (%zd given)", count);
    return nullptr;
  }
  for (Py_ssize_t k = 0; k < count; k++) given[k] = args[k];
  const Py_ssize_t keyword_count = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  for (Py_ssize_t k = 0; k < keyword_count; k++) {
    PyObject* name = PyTuple_GET_ITEM(keywords, k);
    int slot = -1;
    for (int s = 0; s < 2; s++) {
      if (PyUnicode_CompareWithASCIIString(name, names[s]) == 0) slot = s;
    }
    if (slot < 0) {
      PyErr_Format(PyExc_TypeError, "linear_sum_assignment() got an unexpected keyword argument '%U'", name);
      return nullptr;
    }
    if (given[slot] != nullptr) {
      PyErr_Format(PyExc_TypeError, "linear_sum_assignment() got multiple values for argument '%s'",
                   names[slot]);
      return nullptr;
    }
    // The fast call convention places keyword values after the positional ones: for (c,
    // maximize=True), count is 1 and the value is args[1].
    given[slot] = args[count + k];
  }
  if (given[0] == nullptr) {
    PyErr_SetString(PyExc_TypeError,
                    "linear_sum_assignment() missing required argument 'cost_matrix' (pos 1)");
    return nullptr;
  }
  // The module's exceptions as Python ones, as pybind11 raises them.
  try {
    // pybind11's exceptions derive from std::exception, so that general handler must stay last.
    return solve(given[0], given[1]);
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

}  // namespace

py::object drop_in_function(py::module_& module, const char* doc) {
  // Python keeps the definition for the function's life: the module's.
  static std::string docstring;
  // CPython takes the text before the "--" line as the text signature and leaves doc as __doc__.
  docstring = std::string("linear_sum_assignment(cost_matrix, maximize=False)\n--\n\n") + doc;
  static PyMethodDef definition{"linear_sum_assignment", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call)),
                                METH_FASTCALL | METH_KEYWORDS, nullptr};
  definition.ml_doc = docstring.c_str();
  // PyCFunction_NewEx returns a new reference, which reinterpret_steal takes over without raising
  // the count.
  PyObject* function = PyCFunction_NewEx(&definition, nullptr, module.attr("__name__").ptr());
  if (function == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(function);
}

}  // namespace coopt_python
