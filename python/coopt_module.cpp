// The Python module coopt: the engine of the two programs (coopt/coopt.h)
// on NumPy arrays. Here the bindings: what each function takes (one
// grammar: cost first, then alignment and reduced, then rows, then keyword
// options), what it runs and what it returns. The arguments and their
// checks are arguments.h's; how the engine runs, interrupt_runner.h's.
//
// Without a solution given, optimal_pairs, regrets and alternatives have
// the costs solved exactly once, by the engine that decides them: the same
// pairs, regrets and tolerances as from any optimal solution.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "batch_results.h"
#include "coopt/coopt.h"
#include "docstrings.h"
#include "drop_in_call.h"
#include "interrupt_runner.h"

namespace py = pybind11;

namespace {

using coopt::Matrix;
using namespace coopt_python;

py::tuple solve(const py::object& cost, bool fast, const py::object& threads) {
  const int thread_limit = thread_count(threads);
  const Matrix<double> costs = to_cost_matrix(cost);
  const coopt::Method method = fast ? coopt::Method::FAST : coopt::Method::MUNKRES;
  const double steps = work_of(costs.m_rows, costs.m_columns, fast ? 1.0 : MUNKRES_STEP);
  const coopt::Solution solution = run_interruptible(steps, [&](const std::atomic<bool>* stop) {
    return coopt::solve(costs, nullptr, stop, method, thread_limit);
  });
  return py::make_tuple(to_array(solution.alignment), to_array(solution.reduced));
}

// Runs given(first, last, stop) on the costs and solution of in, or
// alone(first, last, stop) on the costs alone when no solution was given
// (the library then solves them exactly once, using up in.costs); a row
// range past the ints is refused after the other checks, as vornish
// orders them (costs alone have passed theirs already).
template <class Given, class Alone>
auto with_solution(SolutionArguments& in, const RowRange& range, Given given, Alone alone) {
  const double steps = work_of(in.costs.m_rows, in.costs.m_columns, EXACT_STEP);
  return run_interruptible(steps, [&](const std::atomic<bool>* stop) {
    if (!range.beyond.empty()) {
      if (in.given) coopt::optimal_pairs(in.costs, in.alignment, in.reduced, 0, -1, nullptr, stop);
      throw std::invalid_argument(
          coopt::rows_outside_message(in.costs.m_rows, in.costs.m_columns, range.beyond));
    }
    const int first = static_cast<int>(range.first);
    const int last = static_cast<int>(range.last);
    return in.given ? given(first, last, stop) : alone(first, last, stop);
  });
}

py::list optimal_pairs(const py::object& cost, const py::object& alignment, const py::object& reduced,
                       const py::object& rows, const py::object& threads, const py::object& within_arg) {
  thread_count(threads);  // checked; the pairs take one thread whatever it says
  const double within = pairs_within(within_arg);
  SolutionArguments in = solution_arguments(cost, alignment, reduced);
  const RowRange range = row_range(rows, in.costs.m_rows);
  // Filled row by row without the GIL, turned into arrays after.
  std::vector<std::vector<int>> pairs;
  const coopt::PairsVisitor keep = [&](int, const std::vector<int>& columns) { pairs.push_back(columns); };
  with_solution(
      in, range,
      [&](int first, int last, const std::atomic<bool>* stop) {
        coopt::visit_optimal_pairs(in.costs, in.alignment, in.reduced, first, last, keep, nullptr, stop, within);
        return 0;
      },
      [&](int first, int last, const std::atomic<bool>* stop) {
        coopt::visit_optimal_pairs_consuming(in.costs, first, last, keep, stop, within);
        return 0;
      });
  return to_list(pairs);
}

py::array_t<double> regrets(const py::object& cost, const py::object& alignment, const py::object& reduced,
                            const py::object& rows) {
  SolutionArguments in = solution_arguments(cost, alignment, reduced);
  const RowRange range = row_range(rows, in.costs.m_rows);
  // The result is made now, with the GIL, and written in place; only for a
  // range within the rows: the library refuses any other before writing.
  const bool inside = range.beyond.empty() && (range.last < range.first ||
                                               (range.first >= 0 && range.last < in.costs.m_rows));
  const py::ssize_t count = inside && range.last >= range.first ? range.last - range.first + 1 : 0;
  py::array_t<double> out({count, static_cast<py::ssize_t>(in.costs.m_columns)});
  double* cells = inside ? out.mutable_data() : nullptr;
  with_solution(
      in, range,
      [&](int first, int last, const std::atomic<bool>* stop) {
        coopt::regrets_into(in.costs, in.alignment, in.reduced, first, last, cells, stop);
        return 0;
      },
      [&](int first, int last, const std::atomic<bool>* stop) {
        coopt::regrets_into_consuming(in.costs, first, last, cells, stop);
        return 0;
      });
  return out;
}

py::tuple alternatives(const py::object& cost, const py::object& alignment, const py::object& reduced) {
  SolutionArguments in = solution_arguments(cost, alignment, reduced);
  const RowRange all{0, in.costs.m_rows - 1, ""};
  const coopt::Alternatives found = with_solution(
      in, all,
      [&](int, int, const std::atomic<bool>* stop) {
        return coopt::alternatives(in.costs, in.alignment, in.reduced, stop);
      },
      [&](int, int, const std::atomic<bool>* stop) { return coopt::alternatives_consuming(in.costs, stop); });
  return py::make_tuple(found.least_cost, found.second_best_cost, to_array(found.tolerances),
                        to_array(found.alignment));
}

// A batch of matrices each of short work, solved on the engine's threads
// while this thread, with the GIL, turns each finished run into its
// results: in index order, so the first matrix without an assignment is
// the one named, and once one is, the rest is stopped and the list made so
// far dropped. The GIL is given up except while results are made and
// signals looked for (every 50 ms of waiting: Ctrl-C raises the stop flag).
void solve_short_matrices(const Batch& batch, bool greatest, int thread_limit, py::list& results) {
  std::atomic<bool> stop{false};
  bool interrupted = false;
  BatchResults arrays(batch.views);
  const coopt::BatchStatusReady ready = [&](std::size_t first, std::span<const coopt::AssignmentStatus> statuses) {
    py::gil_scoped_acquire hold;
    for (std::size_t j = 0; j < statuses.size(); j++) {
      if (statuses[j] != coopt::AssignmentStatus::OPTIMAL) raise_for_status(statuses[j], batch_member(first + j));
      PyList_SET_ITEM(results.ptr(), static_cast<py::ssize_t>(first + j), arrays.pair(first + j).release().ptr());
    }
  };
  const auto waiting = [&] {
    py::gil_scoped_acquire hold;
    // Handlers run in the main thread only: elsewhere this finds nothing.
    if (!interrupted && PyErr_CheckSignals() != 0) {
      interrupted = true;
      stop.store(true);
    }
  };
  try {
    py::gil_scoped_release release;
    coopt::linear_sum_assignment(batch.views, greatest, thread_limit, arrays.places(), ready, waiting, &stop);
  } catch (const coopt::Stopped&) {
    if (!interrupted) throw;
  }
  // The handler's exception is still pending in this thread.
  if (interrupted) throw py::error_already_set();
}

// Every matrix converted and checked before any is solved; after the
// solve, the first matrix (by index) that has no assignment is named, and
// nothing is returned. A batch holding a matrix of long work is solved
// whole on a worker thread (interrupt_runner.h), then made into results.
py::list linear_sum_assignment_batch(const py::object& costs, const py::object& maximize,
                                     const py::object& threads) {
  const bool greatest = py::bool_(maximize);
  const int thread_limit = thread_count(threads);
  const Batch batch = scipy_batch(costs);
  double steps = 0.0;
  double longest = 0.0;
  for (const coopt::CostsView& view : batch.views) {
    const double work = work_of(view.rows, view.columns);
    steps += work;
    longest = std::max(longest, work);
  }
  // Made whole, then filled: thousands of small results, no appends.
  py::list results(batch.views.size());
  if (longest <= SHORT_WORK) {
    solve_short_matrices(batch, greatest, thread_limit, results);
    return results;
  }
  const std::vector<coopt::LinearAssignment> found =
      run_interruptible(steps, [&](const std::atomic<bool>* stop) {
        return coopt::linear_sum_assignment(batch.views, greatest, thread_limit, stop);
      });
  for (std::size_t k = 0; k < found.size(); k++) {
    if (found[k].status != coopt::AssignmentStatus::OPTIMAL) raise_for_status(found[k].status, batch_member(k));
  }
  for (std::size_t k = 0; k < found.size(); k++) {
    PyList_SET_ITEM(results.ptr(), static_cast<py::ssize_t>(k), assignment_pair(found[k]).release().ptr());
  }
  return results;
}

py::tuple best_assignments(const py::object& cost, const py::object& k_arg, const py::object& within_arg) {
  const std::size_t k = ranking_count(k_arg);
  const std::optional<double> within = ranking_within(within_arg);
  const Matrix<double> costs = to_cost_matrix(cost);
  // Each assignment listed costs about one exact solve.
  const double listed = k < 1000000 ? static_cast<double>(k) : 1e6;
  const double steps = work_of(costs.m_rows, costs.m_columns, EXACT_STEP) * listed;
  std::vector<coopt::RankedAssignment> best;
  try {
    best = run_interruptible(steps, [&](const std::atomic<bool>* stop) {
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
  const Matrix<double> matrix = to_value_matrix(array, "matrix");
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
  if (status != coopt::ReadStatus::OK) raise_os_error(coopt::alignment_read_message(status, name));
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

void write_pairs(const std::filesystem::path& path, const py::iterable& pairs_arg, long long start) {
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
  // cost, then alignment and reduced, then rows, then keyword options.
  m.def("optimal_pairs", &optimal_pairs, py::arg("cost"), py::arg("alignment") = py::none(),
        py::arg("reduced") = py::none(), py::arg("rows") = py::none(),
        py::kw_only(), py::arg("threads") = py::none(), py::arg("within") = 0.0, OPTIMAL_PAIRS_DOC);
  m.def("regrets", &regrets, py::arg("cost"), py::arg("alignment") = py::none(),
        py::arg("reduced") = py::none(), py::arg("rows") = py::none(), REGRETS_DOC);
  m.def("alternatives", &alternatives, py::arg("cost"), py::arg("alignment") = py::none(),
        py::arg("reduced") = py::none(), ALTERNATIVES_DOC);
  // scipy's linear_sum_assignment: its casting, its shapes and its words.
  m.attr("linear_sum_assignment") = drop_in_function(m, LINEAR_SUM_ASSIGNMENT_DOC);
  m.def("linear_sum_assignment_batch", &linear_sum_assignment_batch, py::arg("costs"),
        py::arg("maximize") = false, py::kw_only(), py::arg("threads") = py::none(),
        LINEAR_SUM_ASSIGNMENT_BATCH_DOC);
  m.def("best_assignments", &best_assignments, py::arg("cost"), py::arg("k"), py::kw_only(),
        py::arg("within") = py::none(), BEST_ASSIGNMENTS_DOC);
  m.def("read_matrix", &read_matrix, py::arg("path"), READ_MATRIX_DOC);
  m.def("write_matrix", &write_matrix, py::arg("path"), py::arg("matrix"), WRITE_MATRIX_DOC);
  m.def("read_alignment", &read_alignment, py::arg("path"), READ_ALIGNMENT_DOC);
  m.def("write_alignment", &write_alignment, py::arg("path"), py::arg("alignment"), WRITE_ALIGNMENT_DOC);
  m.def("read_pairs", &read_pairs, py::arg("path"), READ_PAIRS_DOC);
  m.def("write_pairs", &write_pairs, py::arg("path"), py::arg("pairs"), py::arg("start"), WRITE_PAIRS_DOC);
}
