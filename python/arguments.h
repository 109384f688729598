// The module's arguments: Python objects to the engine's inputs, checked
// in the programs' words (ValueError), and the engine's results back to
// NumPy arrays.
//
// Invariants:
//   - Inputs are copied into the engine's own matrices before anything
//     runs: the caller's arrays are never written to, whatever their
//     layout. The drop-in alone reads a C-ordered float64 array in place
//     while it solves (as scipy does), still never writing it.
//   - Everything the programs refuse is refused before the engine runs, as
//     ValueError (shapes, costs) or OSError (files).
#ifndef COOPT_PYTHON_ARGUMENTS_H
#define COOPT_PYTHON_ARGUMENTS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "coopt/coopt.h"

namespace coopt_python {

namespace py = pybind11;

// A refused file's message as OSError; the path in it may hold bytes that
// are not UTF-8, which the file system's decoding (surrogateescape) keeps.
[[noreturn]] void raise_os_error(const std::string& message);

// The threads keyword: None (every core the process may use: 0) or a
// positive integer (an int or anything with __index__; not a bool).
int thread_count(const py::object& threads);

// obj as costs (the cost matrix's check) or as other values (reduced, a
// matrix to write: no NaN or infinity), copied; what names it.
coopt::Matrix<double> to_cost_matrix(const py::handle& obj);
coopt::Matrix<double> to_value_matrix(const py::handle& obj, const std::string& what);

// The values of a 1-D array-like of integers, each checked to fit an int.
std::vector<int> to_int_vector(const py::handle& obj, const std::string& what);

py::array_t<std::int64_t> to_array(const std::vector<int>& values);
py::array_t<std::int64_t> to_array(const std::set<int>& values);
py::array_t<double> to_array(const std::vector<double>& values);
py::array_t<double> to_array(const coopt::Matrix<double>& matrix);
py::list to_list(const std::vector<std::set<int>>& pairs);
py::list to_list(const std::vector<std::vector<int>>& pairs);

// rows (None, a range or a slice with step 1) as the first and last row of
// the engine's range (last < first when it is empty), or, for a range past
// the int range, the text that names it ("<start> and <stop - 1>").
struct RowRange {
  long long first = 0;
  long long last = -1;
  std::string beyond;  // set for a range the engine's ints cannot hold
};
RowRange row_range(const py::object& rows, int row_count);

// optimal_pairs' within: a real number from 0 to 1e300 (not a bool).
double pairs_within(const py::object& within);
// best_assignments' within: None or a real number >= 0 (not a bool).
std::optional<double> ranking_within(const py::object& within);
// best_assignments' k: a non-negative integer (not a bool).
std::size_t ranking_count(const py::object& k);

// The costs, and the solution given (both of alignment and reduced) or
// none, of optimal_pairs, regrets and alternatives.
struct SolutionArguments {
  coopt::Matrix<double> costs;
  bool given = false;
  std::vector<int> alignment;
  coopt::Matrix<double> reduced;
};
SolutionArguments solution_arguments(const py::object& cost, const py::object& alignment,
                                     const py::object& reduced);

// scipy's linear_sum_assignment takes its costs as NumPy's C function
// does for it: anything np.asarray takes, cast safely to float64 from an
// array (TypeError otherwise: strings, complex numbers), converted by
// float() element by element from other objects (lists of numeric
// strings, ints of any size; ValueError for text that is no number),
// C-ordered; the original array itself when it already is one. A shape
// other than 2-D raises scipy's ValueError.
using CostsArray = py::array_t<double, py::array::c_style>;
CostsArray scipy_array(const py::handle& obj);  // of any number of dimensions
struct ScipyCosts {
  CostsArray array;  // 2-D
  coopt::CostsView view() const;
};
ScipyCosts scipy_costs(const py::handle& obj);

// The matrices of linear_sum_assignment_batch: a 3-D array's (converted
// once, as above), or each member's of any other iterable (a list of 2-D
// arrays of any shapes), each converted as the single call converts its
// costs; a refusal names the member by its index ("costs[3]: ...").
struct Batch {
  std::vector<CostsArray> arrays;  // what the views read
  std::vector<coopt::CostsView> views;
};
Batch scipy_batch(const py::handle& obj);
std::string batch_member(std::size_t k);  // "costs[k]: "

// (row_ind, col_ind) of an assignment, as fresh int64 arrays made by
// NumPy's C API directly (a batch makes thousands).
py::tuple assignment_pair(const coopt::LinearAssignment& found);

// The same two arrays made first, of count elements each, for the engine
// to write the pairs into (coopt::PairsOut); release() gives the tuple.
class IndexArrays {
 public:
  explicit IndexArrays(std::size_t count);
  coopt::PairsOut places() const { return places_; }
  PyObject* release();

 private:
  py::object rows_;
  py::object columns_;
  coopt::PairsOut places_;
};

// scipy's words for a status of the drop-in (ValueError); nothing for
// optimal. prefix goes before them (a batch names the matrix).
void raise_for_status(coopt::AssignmentStatus status, const std::string& prefix = "");

}  // namespace coopt_python

#endif
