// exact_engine_timer <file.bin> <rows> <columns> int|real [phases|plain]
// Times the shortest path solver on a raw row-major matrix written by
// exact_engine_matrices.py (int64 or float64): median of 3 solves per value
// type, then the scaling and the optimal pairs of every row. Built and run
// beside scipy by bench/exact_engine_compare.sh (bench preset).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exact_costs.h"
#include "exact_pairs.h"
#include "shortest_path_solver.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times three independent solves of the same costs. The cost total is summed from the input costs
// after the clock has stopped, so it adds nothing to the times, and equal totals from the int64
// and double runs show that both reached the same optimum.
template <class T>
void time_solve(const char* label, const std::vector<T>& costs, int rows, int columns,
                bool phases) {
  std::vector<double> times;
  double total = 0;
  for (int run = 0; run < 3; run++) {
    coopt::SolveControl control;
    control.initial_phases = phases;
    const auto start = Clock::now();
    const coopt::AssignmentSolution<T> s = coopt::solve_assignment(costs.data(), rows, columns, control);
    times.push_back(seconds_since(start));
    total = 0;
    // The cast comes before the multiplication so that the index is computed in 64 bits: 50000
    // rows of 50000 columns give 2.5e9 cells, past the range of a 32-bit int.
    for (int i = 0; i < rows; i++)
      total += static_cast<double>(costs[static_cast<std::size_t>(i) * columns + s.column_of_row[i]]);
  }
  std::sort(times.begin(), times.end());
  // With three sorted times, index 1 is the median; another run count needs another index here.
  std::printf("  %-8s %8.4f s  cost %.6f\n", label, times[1], total);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: exact_engine_timer <file.bin> <rows> <columns> int|real [plain]\n");
    return 1;
  }
  const int rows = std::stoi(argv[2]);
  const int columns = std::stoi(argv[3]);
  const bool integer = std::strcmp(argv[4], "int") == 0;
  // The initial phases are on unless the fifth argument is exactly "plain"; any other word leaves
  // them on.
  const bool phases = !(argc > 5 && std::strcmp(argv[5], "plain") == 0);
  const std::size_t cells = static_cast<std::size_t>(rows) * columns;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<double> reals(cells);
  if (integer) {
    std::vector<std::int64_t> ints(cells);
    in.read(reinterpret_cast<char*>(ints.data()), static_cast<std::streamsize>(cells * 8));
    // The conversion is exact up to 2^53 in magnitude. Larger integers are rounded, and both the
    // double solve and the exact path below then work on the rounded values.
    for (std::size_t k = 0; k < cells; k++) reals[k] = static_cast<double>(ints[k]);
    time_solve("int64", ints, rows, columns, phases);
  } else {
    in.read(reinterpret_cast<char*>(reals.data()), static_cast<std::streamsize>(cells * 8));
  }
  // A file shorter than cells * 8 bytes sets the stream's fail bit and ends here; extra bytes at
  // the end go unnoticed.
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  time_solve("double", reals, rows, columns, phases);

  // The exact path from doubles: scale, solve in the width asked for, pairs.
  coopt::Matrix<double> m;
  m.resize(rows, columns);
  for (int i = 0; i < rows; i++) std::memcpy(m.m_matrix[i], &reals[static_cast<std::size_t>(i) * columns], columns * 8);
  auto start = Clock::now();
  const auto scaled = coopt::scale_to_integers(m);
  const double scaling = seconds_since(start);
  if (!scaled) {
    std::printf("  not representable\n");
    return 0;
  }
  // Generic over the pointer type, so one body serves both integer widths. The solve and the
  // listing are each timed once, not as a median.
  auto exact = [&](const auto* costs) {
    coopt::SolveControl control;
    control.initial_phases = phases;
    auto t = Clock::now();
    const auto s = coopt::solve_assignment(costs, rows, columns, control);
    const double solve = seconds_since(t);
    t = Clock::now();
    // The listing builds on the solve just done: it takes that solve's column_of_row with its u
    // and v, over the same scaled costs. The row range includes both ends, hence rows - 1.
    const auto pairs = coopt::exact_optimal_pairs(costs, rows, columns, s.column_of_row, s.u, s.v, 0, rows - 1);
    const double listing = seconds_since(t);
    std::size_t count = 0;
    for (const auto& p : *pairs) count += p.size();
    std::printf("  exact %s: scale %.4f s, solve %.4f s, pairs %.4f s (%zu pairs)\n",
                scaled->width == coopt::Width::int64 ? "int64" : "int128", scaling, solve, listing,
                count);
  };
  if (scaled->width == coopt::Width::int64) {
    exact(scaled->values64.data());
  } else {
    exact(scaled->values128.data());
  }
  return 0;
}
