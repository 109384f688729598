// The k cheapest assignments of a cost matrix, in ascending cost, exactly.
//
// Contract
//   costs: rows x columns integers, row-major and contiguous, 0 <= rows <=
//   columns (std::invalid_argument otherwise), within the bound of
//   exact_costs.h for their width. An assignment gives every row its own
//   column; two differ when some row gets another column.
//   Returns the limits.k cheapest assignments (all of them when there are
//   fewer), each with its exact total, in ascending total; with
//   limits.within set (>= 0), only those whose total is at most the least
//   total + within, ties at that limit included. k == 0 gives none.
//   rows == 0 has exactly one assignment, the empty one, of total 0.
//
//   Ties: assignments of equal total come in an order fixed by the costs
//   alone (the method is deterministic and single-threaded), which is not a
//   canonical order such as the alignments read as sequences: the same
//   matrix always gives the same list, a permuted one may list its ties
//   otherwise.
//
//   limits.stop, when set, is read before every part is solved; once it
//   reads true the result has status stopped and the assignments found so
//   far (each of them correct and in order, but fewer than asked).
//
//   T: std::int64_t, __int128 and the wide integers (wide_integer.h) are
//   instantiated, every width the scaled costs take; nothing of T is used
//   but default construction, copies, binary +, -, <, == and construction
//   from std::int64_t.
//
// Method
//   The space of assignments is partitioned (Murty's method): the least
//   assignment a of a part with free rows r_1..r_p has p children, the t-th
//   holding r_1..r_{t-1} to their columns in a and forbidding r_t its
//   column a_{r_t}; the parts are disjoint and together hold every
//   assignment of the part but a. A queue of parts, keyed by their least
//   total, yields the k best in order. Refinements (each measured in
//   BENCHMARKS.md, and each with a switch in BestTuning to measure it):
//     - dual inheritance: a child starts from its parent's assignment and
//       duals, which still certify every row but r_t, and is solved by one
//       shortest augmenting path from r_t (part_paths.h);
//     - ordered partition: the free rows are ordered by the bound of their
//       child, the highest first, so the most constrained children (those
//       holding most rows) are the cheapest and the ones popped;
//     - lazy solving: a child is queued with a lower bound, the parent's
//       total plus the least reduced cost r_t may take instead of a_{r_t}
//       plus the least reduced cost with which another row (or an idle
//       one) may take a_{r_t}; it is solved only when popped, and only as
//       far as the next key in the queue: a path that grows beyond it
//       stops, and the part goes back with the distance reached as its
//       bound, or with its exact total once solved;
//     - shared costs: every part reads the one cost matrix; a part is kept
//       as its parent, the number of the parent's rows it holds and its
//       forbidden cell, and its constraints are rebuilt from that list; a
//       part popped keeps its assignment, and its duals as their
//       difference from its parent's;
//     - shadows: on 128-bit costs (from BestTuning::shadowed_from_columns
//       columns), the paths' offers and the bound scans (the rescans down
//       a column too, on a copy of the shadows by column) run on doubles
//       in vector lanes under a proven rounding bound, and whatever falls
//       within it is decided on the exact values (path_shadow.h): the
//       same paths, bounds and list as without them;
//     - narrow columns: on a matrix wider than rows + k - 1, only the
//       columns among some row's rows + k - 1 least can be needed (the
//       proof at columns_worth_keeping), and the search runs on those:
//       time and memory follow rows x (rows + k), not the width.
//
// Example
//   const std::int64_t costs[] = {1, 2,
//                                 3, 5};
//   coopt::BestLimits<std::int64_t> limits;
//   limits.k = 5;
//   auto best = coopt::best_assignments(costs, 2, 2, limits);
//   // best.ranked[0]: column_of_row {1, 0}, total 5;
//   // best.ranked[1]: column_of_row {0, 1}, total 6; no other assignment
#ifndef COOPT_BEST_ASSIGNMENTS_H
#define COOPT_BEST_ASSIGNMENTS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exact_costs.h"
#include "wide_integer.h"
#include "shortest_path_solver.h"

namespace coopt {

// Switches of the refinements, all on by default; off only to measure them.
struct BestTuning {
  bool inherit_duals = true;    // off: each child solved from scratch
  bool order_partition = true;  // off: the free rows in ascending order
  bool lazy = true;             // off: each child solved when created
  // On 128-bit costs, the paths' offers are screened by doubles
  // (path_shadow.h) from this many columns on. Below it the shadows' upkeep
  // (the duals converted for each parent, a few passes a row) outweighs
  // the 128-bit offers they spare: measured (best_timer n 25 reals, exact
  // and shadowed in turn, the fastest of 7 runs, pinned to two cores)
  // n = 30: 0.162 ms exact, 0.198 shadowed; 40: 0.378, 0.353; 50: 0.395,
  // 0.390. 0: always (the tests' way to reach them).
  int shadowed_from_columns = 40;
};

template <class T>
struct BestLimits {
  std::size_t k = 1;
  std::optional<T> within;  // in the costs' units; >= 0
  const std::atomic<bool>* stop = nullptr;
  // The memory the process has left, in bytes (or null: no bound). The
  // search counts what it holds (its parts, the queue and the assignments
  // found, by their sizes) and asks once that passes 64 MiB, then each time
  // it has grown by a quarter since; when what is left is less than what it
  // holds (the next growth and the copies of the answer on its way out
  // would not fit), it ends with out_of_memory rather than grow until the
  // system ends the process.
  std::size_t (*memory_room)() = nullptr;
  BestTuning tuning;
};

template <class T>
struct Ranked {
  std::vector<int> column_of_row;
  T total{};
};

// What the search did, for benchmarks.
struct BestStats {
  long long parts_solved = 0;      // children solved (the root not counted)
  long long paths = 0;             // augmenting paths, the root's not counted
  long long columns_finished = 0;  // by those paths
  long long parts_queued = 0;      // children created
  long long parts_sent_back = 0;   // children queued again with a sharper bound
  std::size_t peak_parts_held = 0; // parts in the queue at once, at most
};

template <class T>
struct BestAssignments {
  SolveStatus status = SolveStatus::optimal;
  bool out_of_memory = false;  // memory_room ran short: ranked holds fewer than asked
  std::vector<Ranked<T>> ranked;
  BestStats stats;
};

template <class T>
BestAssignments<T> best_assignments(const T* costs, int rows, int columns,
                                    const BestLimits<T>& limits);

#define COOPT_EXTERN_BEST_ASSIGNMENTS(T) \
  extern template BestAssignments<T> best_assignments(const T*, int, int, const BestLimits<T>&);
COOPT_EXTERN_BEST_ASSIGNMENTS(std::int64_t)
COOPT_EXTERN_BEST_ASSIGNMENTS(__int128)
COOPT_EXTERN_BEST_ASSIGNMENTS(Int256)
COOPT_EXTERN_BEST_ASSIGNMENTS(Int1024)
COOPT_EXTERN_BEST_ASSIGNMENTS(Int3072)
#undef COOPT_EXTERN_BEST_ASSIGNMENTS

// The same on scaled costs, whatever their width: the one place that picks
// the integer type. within: in the costs' own units (not scaled), >= 0 or
// none; its exact value is taken as a cost's is (exact_costs.h), so 0.1 is
// one tenth. The totals come back in the costs' own units, as exact
// decimal text (decimal_text of exact_costs.h) and as the nearest double.
struct ScaledBest {
  SolveStatus status = SolveStatus::optimal;
  bool out_of_memory = false;
  std::vector<std::vector<int>> alignments;
  std::vector<std::string> totals;
  std::vector<std::string> gaps;  // each total less the first
  std::vector<double> nearest_totals;
  BestStats stats;
};
ScaledBest best_scaled_assignments(const ScaledCosts& costs, std::size_t k,
                                   std::optional<double> within,
                                   const std::atomic<bool>* stop = nullptr,
                                   const BestTuning& tuning = {},
                                   std::size_t (*memory_room)() = nullptr);

}  // namespace coopt

#endif
