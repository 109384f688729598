// The scipy drop-in's path for small matrices of integers and decimals:
// the work of a few microseconds, done without the route planning, copies
// and allocations a large solve repays.
#ifndef COOPT_SMALL_ASSIGNMENT_H
#define COOPT_SMALL_ASSIGNMENT_H

#include <atomic>
#include <cstdint>
#include <optional>

#include "coopt.h"

namespace coopt {

// The matrices the short path takes: the smaller side at most PLAIN_SIDE
// (tie_rule.h) and the longer at most 64; or taller than wide with at
// most 64 columns and 256 rows, which the routes solve by the same plain
// augmentation at any size (no start is taken for them).
constexpr int SMALL_LONG_SIDE = 64;
constexpr int TALL_SHORT_SIDE = 64;
constexpr int TALL_LONG_SIDE = 256;
bool takes_short_path(int rows, int columns);

// linear_sum_assignment of the costs of such a matrix; nullopt for any
// other, and
// for forbidden pairs among costs off a decimal grid, or on a grid whose
// integers N = cost 10^k or the big M of the forbidden pairs pass 2^53 /
// 32, or costs beyond +-LARGEST_COST. Its result is exactly the routes'
// (linear_sum_assignment_on_routes): the same integers (N and M on a
// grid, those of scale_to_integers for other reals) or the same doubles,
// solved by the same plain shortest augmenting paths (tie_rule.h) in the
// same arithmetic, so the same assignment; the same statuses. Other reals
// are first solved in doubles, and that assignment is kept when its
// reduced costs prove it the only exact optimum (which the integers would
// give too); otherwise the scaling decides as above.
std::optional<LinearAssignment> small_linear_sum_assignment(const double* costs, int rows, int columns,
                                                            bool maximize);

// The same solve's result on the stack, for callers that keep the pairs in
// memory of their own (no heap allocation): the status and, when optimal,
// the column of each of the solver's n rows (the smaller side; when the
// matrix is taller than wide, its rows are the caller's columns).
struct SmallPairs {
  AssignmentStatus status = AssignmentStatus::OPTIMAL;
  int n = 0;  // the pairs
  int m = 0;  // the solver's columns: the larger side
  bool transposed = false;
  int column_of_row[TALL_SHORT_SIDE];

  // The n pairs as the caller's (row, column), rows ascending.
  void write(std::int64_t* rows_out, std::int64_t* columns_out) const;
  LinearAssignment assignment() const;
};
std::optional<SmallPairs> small_assignment_pairs(const double* costs, int rows, int columns, bool maximize);

// linear_sum_assignment without the path above (for the tests that hold
// the two to one result).
LinearAssignment linear_sum_assignment_on_routes(const double* costs, int rows, int columns, bool maximize,
                                                 const std::atomic<bool>* stop = nullptr);

}  // namespace coopt

#endif
