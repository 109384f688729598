// The Python module coopt: solve, optimal_pairs and the three file formats
// on NumPy arrays, with the engine of the two programs (coopt.h).
//
// Invariants kept here:
//   - Inputs are copied into the engine's own matrices before anything runs:
//     the caller's arrays are never written to, whatever their layout.
//     linear_sum_assignment alone reads a C-ordered float64 array in place
//     while it solves (as scipy does), still never writing it.
//   - Everything the programs refuse is refused before the engine runs, as
//     ValueError (shapes, costs) or OSError (files), in the programs' words.
//   - The engine runs without the GIL, in a worker thread; the calling
//     thread looks for signals every 50 ms, and on one (Ctrl-C) raises the
//     engine's stop flag, waits for the worker and raises what the signal
//     handler raised (KeyboardInterrupt).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "coopt.h"
#include "docstrings.h"
#include "solution_check.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using coopt::Matrix;

// A refused file's message as OSError; the path in it may hold bytes that
// are not UTF-8, which the file system's decoding (surrogateescape) keeps.
[[noreturn]] void raise_os_error(const std::string& message) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text == nullptr) throw py::error_already_set();
  PyErr_SetObject(PyExc_OSError, text);
  Py_DECREF(text);
  throw py::error_already_set();
}

std::string type_name(const py::handle& obj) {
  return py::str(py::type::of(obj).attr("__name__")).cast<std::string>();
}

// The threads keyword: None (every core the process may use) or a positive
// integer (an int or anything with __index__, such as NumPy's integers;
// not a bool), as the engine's thread count; 0 for None. Results never
// depend on it.
int thread_count(const py::object& threads) {
  if (threads.is_none()) return 0;
  if (py::isinstance<py::bool_>(threads) || !py::hasattr(threads, "__index__")) {
    throw py::type_error("threads must be None or a positive int, not " + type_name(threads));
  }
  const py::int_ count = py::reinterpret_steal<py::int_>(PyNumber_Index(threads.ptr()));
  if (!count) throw py::error_already_set();
  if (count < py::int_(1)) {
    throw py::value_error("threads must be a positive number, not " + py::str(threads).cast<std::string>());
  }
  // More threads than an int counts are as many as there are cores.
  return py::int_(INT_MAX) < count ? INT_MAX : count.cast<int>();
}

// obj as a float64 array, cast as NumPy casts safely (no copy when it
// already is one): integers, booleans and reals pass; complex numbers,
// text, bytes, dates, times, records and objects raise NumPy's TypeError,
// as scipy's call does.
py::array_t<double> as_double_array(const py::handle& obj) {
  const py::module_ numpy = py::module_::import("numpy");
  const py::object array = numpy.attr("asarray")(obj);
  return py::array_t<double>::ensure(
      array.attr("astype")(numpy.attr("float64"), "casting"_a = "safe", "copy"_a = false));
}

// A matrix that is not costs (a reduced matrix, one to write): the shape
// the readers take, and no NaN or infinity (beyond_range here).
coopt::CostsCheck check_finite(const Matrix<double>& matrix) {
  coopt::CostsCheck check = coopt::check_costs(matrix);
  if (check.status != coopt::CostsStatus::not_a_number && check.status != coopt::CostsStatus::beyond_range) {
    return check;
  }
  for (int i = 0; i < matrix.m_rows; i++) {
    for (int j = 0; j < matrix.m_columns; j++) {
      const double x = matrix.m_matrix[i][j];
      if (std::isfinite(x)) continue;
      return {std::isnan(x) ? coopt::CostsStatus::not_a_number : coopt::CostsStatus::beyond_range, i, j};
    }
  }
  return {};
}

// Copies a 2-D array into a fresh matrix; what names it in the messages.
// A cost matrix then passes the library's check of costs (its shape and
// range, in the programs' words); any other matrix only needs a shape the
// readers take and values that are not NaN or infinite.
Matrix<double> to_matrix(const py::handle& obj, const std::string& what, bool costs) {
  const py::array_t<double> array = as_double_array(obj);
  if (array.ndim() != 2) {
    throw py::value_error(what + " must be a 2-D array, not " + std::to_string(array.ndim()) + "-D");
  }
  if (array.shape(0) > INT_MAX || array.shape(1) > INT_MAX) {
    throw py::value_error(what + " has too many rows or columns for the engine");
  }
  const auto view = array.unchecked<2>();
  Matrix<double> matrix;
  matrix.resize(static_cast<int>(view.shape(0)), static_cast<int>(view.shape(1)));
  for (py::ssize_t i = 0; i < view.shape(0); i++) {
    double* row = matrix.m_matrix[i];
    for (py::ssize_t j = 0; j < view.shape(1); j++) row[j] = view(i, j);
  }
  const coopt::CostsCheck check = costs ? coopt::check_costs(matrix) : check_finite(matrix);
  if (check.status == coopt::CostsStatus::beyond_range && !costs) {
    throw py::value_error(what + " holds an infinite value (row " + std::to_string(check.row) +
                          ", column " + std::to_string(check.column) + ")");
  }
  if (check.status != coopt::CostsStatus::fits) {
    throw py::value_error(coopt::costs_message(check, what, true));
  }
  return matrix;
}

Matrix<double> to_cost_matrix(const py::handle& obj) { return to_matrix(obj, "cost matrix", true); }

// The values of a 1-D array-like of integers, each checked to fit an int.
std::vector<int> to_int_vector(const py::handle& obj, const std::string& what) {
  py::array array = py::module_::import("numpy").attr("asarray")(obj);
  if (array.ndim() != 1) {
    throw py::value_error(what + " must be a 1-D array, not " + std::to_string(array.ndim()) +
                          "-D");
  }
  std::vector<int> values;
  if (array.size() == 0) return values;
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    throw py::value_error(what + " must hold integers, not values of type " +
                          py::str(array.dtype()).cast<std::string>());
  }
  values.reserve(static_cast<std::size_t>(array.size()));
  if (kind == 'u') {
    const auto view = py::array_t<std::uint64_t, py::array::forcecast>::ensure(array)
                          .unchecked<1>();
    for (py::ssize_t k = 0; k < view.shape(0); k++) {
      if (view(k) > static_cast<std::uint64_t>(INT_MAX)) {
        throw py::value_error(what + " holds " + std::to_string(view(k)) +
                              ", beyond the int range");
      }
      values.push_back(static_cast<int>(view(k)));
    }
  } else {
    const auto view =
        py::array_t<std::int64_t, py::array::forcecast>::ensure(array).unchecked<1>();
    for (py::ssize_t k = 0; k < view.shape(0); k++) {
      if (view(k) < INT_MIN || view(k) > INT_MAX) {
        throw py::value_error(what + " holds " + std::to_string(view(k)) +
                              ", beyond the int range");
      }
      values.push_back(static_cast<int>(view(k)));
    }
  }
  return values;
}

py::array_t<std::int64_t> to_array(const std::vector<int>& values) {
  py::array_t<std::int64_t> array(static_cast<py::ssize_t>(values.size()));
  auto view = array.mutable_unchecked<1>();
  for (py::ssize_t k = 0; k < view.shape(0); k++) view(k) = values[static_cast<std::size_t>(k)];
  return array;
}

py::array_t<std::int64_t> to_array(const std::set<int>& values) {
  py::array_t<std::int64_t> array(static_cast<py::ssize_t>(values.size()));
  auto view = array.mutable_unchecked<1>();
  py::ssize_t k = 0;
  for (int value : values) view(k++) = value;
  return array;
}

py::array_t<double> to_array(const Matrix<double>& matrix) {
  py::array_t<double> array({static_cast<py::ssize_t>(matrix.m_rows),
                             static_cast<py::ssize_t>(matrix.m_columns)});
  double* out = array.mutable_data();
  for (int i = 0; i < matrix.m_rows; i++) {
    std::memcpy(out + static_cast<std::size_t>(i) * matrix.m_columns, matrix.m_matrix[i],
                sizeof(double) * static_cast<std::size_t>(matrix.m_columns));
  }
  return array;
}

py::list to_list(const std::vector<std::set<int>>& pairs) {
  py::list list;
  for (const auto& columns : pairs) list.append(to_array(columns));
  return list;
}

// Runs work(stop) in a worker thread while the caller, holding the GIL only
// for moments, looks for signals every 50 ms. A signal whose handler raises
// (Ctrl-C: KeyboardInterrupt) raises the stop flag; the worker then ends
// within one phase of the engine, and the handler's exception is raised
// here. An exception of the worker itself is rethrown here (MemoryError).
template <class Work>
auto run_interruptible(Work work) -> decltype(work(nullptr)) {
  using Result = decltype(work(nullptr));
  std::atomic<bool> stop{false};
  std::optional<Result> result;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished_signal;
  bool finished = false;

  std::thread worker([&] {
    try {
      result.emplace(work(&stop));
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    finished_signal.notify_one();
  });
  bool interrupted = false;
  for (;;) {
    bool done = false;
    {
      py::gil_scoped_release release;
      std::unique_lock<std::mutex> lock(mutex);
      done = finished_signal.wait_for(lock, std::chrono::milliseconds(50),
                                      [&finished] { return finished; });
    }
    if (done) break;
    // Handlers run in the main thread only: elsewhere this finds nothing.
    if (PyErr_CheckSignals() != 0) {
      interrupted = true;
      stop.store(true);
      break;
    }
  }
  {
    py::gil_scoped_release release;
    worker.join();
  }
  // The handler's exception is still pending in this thread.
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// rows (None, a range or a slice with step 1) as the first and last row of
// the engine's range (last < first when it is empty), or, for a range past
// the int range, the text that names it ("<start> and <stop - 1>").
struct RowRange {
  long long first = 0;
  long long last = -1;
  std::string beyond;  // set for a range the engine's ints cannot hold
};

RowRange row_range(const py::object& rows, int row_count) {
  if (rows.is_none()) return {0, row_count - 1, ""};
  if (py::isinstance<py::slice>(rows)) {
    py::ssize_t s_start = 0, s_stop = 0, s_step = 0, length = 0;
    if (!rows.cast<py::slice>().compute(row_count, &s_start, &s_stop, &s_step, &length)) {
      throw py::error_already_set();
    }
    if (s_step != 1) throw py::value_error("rows must be a slice with step 1");
    if (length == 0) return {};
    return {s_start, s_start + length - 1, ""};
  }
  if (!py::isinstance(rows, py::module_::import("builtins").attr("range"))) {
    throw py::type_error("rows must be None, a range or a slice, not " + type_name(rows));
  }
  const py::object step = rows.attr("step");
  if (!step.equal(py::int_(1))) throw py::value_error("rows must be a range with step 1");
  const py::int_ start = rows.attr("start");
  const py::int_ stop = rows.attr("stop");
  if (!(start < stop)) return {};
  const py::int_ last = py::reinterpret_steal<py::int_>(PyNumber_Subtract(stop.ptr(), py::int_(1).ptr()));
  if (py::int_(INT_MIN) <= start && last <= py::int_(INT_MAX)) {
    return {start.cast<long long>(), last.cast<long long>(), ""};
  }
  const py::handle start_handle = start;
  const py::handle last_handle = last;
  return {0, -1, py::str(start_handle).cast<std::string>() + " and " + py::str(last_handle).cast<std::string>()};
}

py::tuple solve(const py::object& cost, bool fast, const py::object& threads) {
  const int thread_limit = thread_count(threads);
  const Matrix<double> costs = to_cost_matrix(cost);
  const coopt::Method method = fast ? coopt::Method::FAST : coopt::Method::MUNKRES;
  coopt::Solution solution = run_interruptible([&](const std::atomic<bool>* stop) {
    return coopt::solve(costs, nullptr, stop, method, thread_limit);
  });
  return py::make_tuple(to_array(solution.alignment), to_array(solution.reduced));
}

// The checks are the library's (vornish's, in its order and words), made
// by optimal_pairs itself; a row range past the ints comes last among
// them, as in vornish.
// optimal_pairs' within: a real number >= 0 (not a bool), at most 1e300.
double pairs_within(const py::object& within) {
  if (py::isinstance<py::bool_>(within) || !py::hasattr(within, "__float__")) {
    throw py::type_error("within must be a number, not " + type_name(within));
  }
  const double value = py::float_(within).cast<double>();
  if (!(value >= 0.0) || !(value <= coopt::LARGEST_COST)) {
    throw py::value_error("within must be a number from 0 to 1e300, not " + py::str(within).cast<std::string>());
  }
  return value;
}

// The inputs of optimal_pairs and regrets: the costs, and the solution
// given (both of alignment and reduced) or none.
struct SolutionArguments {
  Matrix<double> costs;
  bool given = false;
  std::vector<int> alignment;
  Matrix<double> reduced;
};

SolutionArguments solution_arguments(const py::object& cost, const py::object& alignment_arg,
                                     const py::object& reduced_arg) {
  SolutionArguments in;
  in.costs = to_cost_matrix(cost);
  if (alignment_arg.is_none() != reduced_arg.is_none()) {
    throw py::value_error("alignment and reduced go together: give both or neither");
  }
  in.given = !alignment_arg.is_none();
  if (in.given) {
    in.alignment = to_int_vector(alignment_arg, "alignment");
    in.reduced = to_matrix(reduced_arg, "reduced", false);
  }
  return in;
}

// Runs use(costs, alignment, reduced, first, last, stop) without the GIL,
// solving first when no solution was given; a row range past the ints is
// refused after the other checks, as vornish orders them.
template <class Use>
auto with_solution(SolutionArguments& in, const RowRange& range, coopt::Method method, int threads,
                   Use use) {
  return run_interruptible([&](const std::atomic<bool>* stop) {
    if (!in.given) {
      coopt::Solution solution = coopt::solve(in.costs, nullptr, stop, method, threads);
      in.alignment = std::move(solution.alignment);
      in.reduced = std::move(solution.reduced);
    }
    if (range.beyond.empty()) {
      return use(static_cast<int>(range.first), static_cast<int>(range.last), stop);
    }
    coopt::optimal_pairs(in.costs, in.alignment, in.reduced, 0, -1, nullptr, stop);  // the other checks
    coopt::InputNames names = coopt::library_names(0, -1);
    names.rows = range.beyond;
    throw std::invalid_argument(coopt::solution_message(coopt::SolutionStatus::rows_outside, in.costs.m_rows,
                                                        in.costs.m_columns, names));
    return use(0, -1, stop);  // not reached
  });
}

py::list optimal_pairs(const py::object& cost, const py::object& alignment_arg,
                       const py::object& reduced_arg, const py::object& rows,
                       const py::object& threads, const py::object& within_arg) {
  const int thread_limit = thread_count(threads);
  const double within = pairs_within(within_arg);
  SolutionArguments in = solution_arguments(cost, alignment_arg, reduced_arg);
  const RowRange range = row_range(rows, in.costs.m_rows);
  const std::vector<std::set<int>> pairs = with_solution(
      in, range, coopt::Method::MUNKRES, thread_limit, [&](int first, int last, const std::atomic<bool>* stop) {
        return coopt::optimal_pairs(in.costs, in.alignment, in.reduced, first, last, nullptr, stop, within);
      });
  return to_list(pairs);
}

py::array_t<double> regrets(const py::object& cost, const py::object& rows, const py::object& alignment_arg,
                            const py::object& reduced_arg) {
  SolutionArguments in = solution_arguments(cost, alignment_arg, reduced_arg);
  const RowRange range = row_range(rows, in.costs.m_rows);
  const Matrix<double> values = with_solution(
      in, range, coopt::Method::FAST, 1, [&](int first, int last, const std::atomic<bool>* stop) {
        return coopt::regrets(in.costs, in.alignment, in.reduced, first, last, stop);
      });
  py::array_t<double> array({static_cast<py::ssize_t>(values.m_rows), static_cast<py::ssize_t>(values.m_columns)});
  double* out = array.mutable_data();
  for (int i = 0; i < values.m_rows; i++) {
    std::memcpy(out + static_cast<std::size_t>(i) * values.m_columns, values.m_matrix[i],
                sizeof(double) * static_cast<std::size_t>(values.m_columns));
  }
  return array;
}

py::tuple alternatives(const py::object& cost, const py::object& alignment_arg, const py::object& reduced_arg) {
  SolutionArguments in = solution_arguments(cost, alignment_arg, reduced_arg);
  const RowRange all{0, in.costs.m_rows - 1, ""};
  const coopt::Alternatives found =
      with_solution(in, all, coopt::Method::FAST, 1, [&](int, int, const std::atomic<bool>* stop) {
        return coopt::alternatives(in.costs, in.alignment, in.reduced, stop);
      });
  py::array_t<double> tolerances(static_cast<py::ssize_t>(found.tolerances.size()));
  std::memcpy(tolerances.mutable_data(), found.tolerances.data(), sizeof(double) * found.tolerances.size());
  return py::make_tuple(found.least_cost, found.second_best_cost, tolerances);
}

// scipy's linear_sum_assignment: its casting, its shapes and its words.
py::tuple linear_sum_assignment(const py::object& cost_matrix, const py::object& maximize) {
  const bool greatest = py::bool_(maximize);  // truth value, as scipy takes it
  const py::module_ numpy = py::module_::import("numpy");
  py::object array = numpy.attr("asarray")(cost_matrix);
  array = array.attr("astype")(numpy.attr("float64"), "casting"_a = "safe", "copy"_a = false);
  const int ndim = array.attr("ndim").cast<int>();
  if (ndim != 2) {
    throw py::value_error("expected a matrix (2-D array), got a " + std::to_string(ndim) +
                          " array");
  }
  const auto costs = py::array_t<double, py::array::c_style>::ensure(
      numpy.attr("ascontiguousarray")(array));
  const py::ssize_t rows = costs.shape(0);
  const py::ssize_t columns = costs.shape(1);
  if (rows > INT_MAX || columns > INT_MAX) {
    throw py::value_error("cost matrix has too many rows or columns for the engine");
  }
  const double* data = costs.data();
  const coopt::LinearAssignment result =
      run_interruptible([&](const std::atomic<bool>* stop) {
        return coopt::linear_sum_assignment(data, static_cast<int>(rows),
                                            static_cast<int>(columns), greatest, stop);
      });
  switch (result.status) {
    case coopt::AssignmentStatus::OPTIMAL:
      break;
    case coopt::AssignmentStatus::INVALID_ENTRY:
      throw py::value_error("matrix contains invalid numeric entries");
    case coopt::AssignmentStatus::INFEASIBLE:
      throw py::value_error("cost matrix is infeasible");
    case coopt::AssignmentStatus::OUT_OF_RANGE:
      throw py::value_error("cost matrix holds a cost beyond +-1e300, too large to solve safely");
  }
  return py::make_tuple(to_array(result.rows), to_array(result.columns));
}

// k: a non-negative integer (an int or anything with __index__, such as
// NumPy's integers; not a bool).
std::size_t to_count(const py::object& k) {
  if (py::isinstance<py::bool_>(k) || !py::hasattr(k, "__index__")) {
    throw py::type_error("k must be an int, not " +
                         py::str(py::type::of(k).attr("__name__")).cast<std::string>());
  }
  const py::int_ count = py::reinterpret_steal<py::int_>(PyNumber_Index(k.ptr()));
  if (!count) throw py::error_already_set();
  if (count < py::int_(0)) {
    throw py::value_error("k must not be negative, not " + py::str(k).cast<std::string>());
  }
  // More than fit in memory is as good as all of them.
  const py::int_ most(std::int64_t{1} << 62);
  if (most < count) return static_cast<std::size_t>(std::int64_t{1} << 62);
  return static_cast<std::size_t>(count.cast<long long>());
}

// within: None or a real number >= 0 (not a bool).
std::optional<double> to_within(const py::object& within) {
  if (within.is_none()) return std::nullopt;
  if (py::isinstance<py::bool_>(within) ||
      !(py::isinstance<py::int_>(within) || py::isinstance<py::float_>(within) ||
        py::hasattr(within, "__float__"))) {
    throw py::type_error("within must be None or a number, not " +
                         py::str(py::type::of(within).attr("__name__")).cast<std::string>());
  }
  const double value = py::float_(within).cast<double>();
  if (!(value >= 0.0)) {
    throw py::value_error("within must be a number >= 0, not " +
                          py::str(within).cast<std::string>());
  }
  return value;
}

py::tuple best_assignments(const py::object& cost, const py::object& k_arg,
                           const py::object& within_arg) {
  const std::size_t k = to_count(k_arg);
  const std::optional<double> within = to_within(within_arg);
  const Matrix<double> costs = to_cost_matrix(cost);
  std::vector<coopt::RankedAssignment> best;
  try {
    best = run_interruptible([&](const std::atomic<bool>* stop) {
      return coopt::best_assignments(costs, k, within, stop);
    });
  } catch (const std::invalid_argument& error) {
    throw py::value_error(error.what());
  }
  const py::ssize_t count = static_cast<py::ssize_t>(best.size());
  py::array_t<double> totals(count);
  py::array_t<std::int64_t> alignments({count, static_cast<py::ssize_t>(costs.m_rows)});
  auto total_view = totals.mutable_unchecked<1>();
  auto alignment_view = alignments.mutable_unchecked<2>();
  for (py::ssize_t r = 0; r < count; r++) {
    const coopt::RankedAssignment& ranked = best[static_cast<std::size_t>(r)];
    total_view(r) = ranked.cost;
    for (int i = 0; i < costs.m_rows; i++) alignment_view(r, i) = ranked.alignment[i];
  }
  return py::make_tuple(totals, alignments);
}

py::array_t<double> read_matrix(const std::filesystem::path& path) {
  const std::string name = path.string();
  Matrix<double> matrix;
  coopt::ReadStatus status;
  {
    py::gil_scoped_release release;
    status = coopt::read_paired_cost_matrix(matrix, name);
  }
  if (status != coopt::ReadStatus::OK) raise_os_error(coopt::matrix_read_message(status, name));
  return to_array(matrix);
}

void write_matrix(const std::filesystem::path& path, const py::object& array) {
  const std::string name = path.string();
  const Matrix<double> matrix = to_matrix(array, "matrix", false);
  bool written;
  {
    py::gil_scoped_release release;
    written = coopt::write_paired_cost_matrix(name, matrix);
  }
  if (!written) raise_os_error("Error writing " + name);
}

py::array_t<std::int64_t> read_alignment(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::vector<int> alignment;
  coopt::ReadStatus status;
  {
    py::gil_scoped_release release;
    status = coopt::read_alignment_vector(alignment, name);
  }
  if (status != coopt::ReadStatus::OK) {
    raise_os_error(coopt::alignment_read_message(status, name));
  }
  return to_array(alignment);
}

void write_alignment(const std::filesystem::path& path, const py::object& array) {
  const std::string name = path.string();
  const std::vector<int> alignment = to_int_vector(array, "alignment");
  if (alignment.empty()) throw py::value_error("alignment must have positive number of rows");
  bool written;
  {
    py::gil_scoped_release release;
    written = coopt::write_alignment_vector(name, alignment);
  }
  if (!written) raise_os_error("Error writing " + name);
}

py::tuple read_pairs(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::vector<std::set<int>> pairs;
  int start_row = 0;
  int end_row = 0;
  coopt::ReadStatus status;
  {
    py::gil_scoped_release release;
    status = coopt::read_opt_pairs(pairs, start_row, end_row, name);
  }
  if (status != coopt::ReadStatus::OK) raise_os_error(coopt::matrix_read_message(status, name));
  return py::make_tuple(start_row, end_row, to_list(pairs));
}

void write_pairs(const std::filesystem::path& path, const py::iterable& pairs_arg,
                 long long start) {
  const std::string name = path.string();
  std::vector<std::set<int>> pairs;
  for (const py::handle row : pairs_arg) {
    const std::string what = "pairs[" + std::to_string(pairs.size()) + "]";
    const std::vector<int> columns = to_int_vector(row, what);
    std::set<int> set;
    for (int column : columns) {
      if (column < 0) throw py::value_error(what + " holds a negative column");
      if (!set.insert(column).second) throw py::value_error(what + " holds a column twice");
    }
    pairs.push_back(std::move(set));
  }
  const long long end = start + static_cast<long long>(pairs.size()) - 1;
  if (start < INT_MIN || start > INT_MAX || end > INT_MAX || end < INT_MIN) {
    throw py::value_error("start and the rows of pairs must lie within the int range");
  }
  if (!pairs.empty() && start < 0) throw py::value_error("start must not be negative");
  bool written;
  {
    py::gil_scoped_release release;
    written = coopt::write_opt_pairs(name, pairs, static_cast<int>(start), static_cast<int>(end));
  }
  if (!written) raise_os_error("Error writing " + name);
}

}  // namespace

PYBIND11_MODULE(coopt, m) {
  using namespace coopt_python;
  // The signatures are written into the docstrings, with the stub's hints.
  py::options options;
  options.disable_function_signatures();
  m.doc() = MODULE_DOC;
  m.attr("__version__") = COOPT_VERSION;
  m.attr("LARGEST_COST") = coopt::LARGEST_COST;

  m.def("solve", &solve, py::arg("cost"), py::kw_only(), py::arg("fast") = false,
        py::arg("threads") = py::none(), SOLVE_DOC);
  m.def("optimal_pairs", &optimal_pairs, py::arg("cost"), py::arg("alignment") = py::none(),
        py::arg("reduced") = py::none(), py::arg("rows") = py::none(), py::kw_only(),
        py::arg("threads") = py::none(), py::arg("within") = 0.0, OPTIMAL_PAIRS_DOC);
  m.def("regrets", &regrets, py::arg("cost"), py::arg("rows") = py::none(), py::kw_only(),
        py::arg("alignment") = py::none(), py::arg("reduced") = py::none(), REGRETS_DOC);
  m.def("alternatives", &alternatives, py::arg("cost"), py::kw_only(), py::arg("alignment") = py::none(),
        py::arg("reduced") = py::none(), ALTERNATIVES_DOC);
  m.def("linear_sum_assignment", &linear_sum_assignment, py::arg("cost_matrix"),
        py::arg("maximize") = false, LINEAR_SUM_ASSIGNMENT_DOC);
  m.def("best_assignments", &best_assignments, py::arg("cost"), py::arg("k"), py::kw_only(),
        py::arg("within") = py::none(), BEST_ASSIGNMENTS_DOC);
  m.def("read_matrix", &read_matrix, py::arg("path"), READ_MATRIX_DOC);
  m.def("write_matrix", &write_matrix, py::arg("path"), py::arg("matrix"), WRITE_MATRIX_DOC);
  m.def("read_alignment", &read_alignment, py::arg("path"), READ_ALIGNMENT_DOC);
  m.def("write_alignment", &write_alignment, py::arg("path"), py::arg("alignment"),
        WRITE_ALIGNMENT_DOC);
  m.def("read_pairs", &read_pairs, py::arg("path"), READ_PAIRS_DOC);
  m.def("write_pairs", &write_pairs, py::arg("path"), py::arg("pairs"), py::arg("start"),
        WRITE_PAIRS_DOC);
}
