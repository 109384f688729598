// The regrets of one row at a time (regrets.h), from the 64-bit distances
// of regret_distances.h, in the exact costs' own width.
//
//   coopt::RegretRows<__int128> rows(costs, m, n, solution, threads);
//   rows.settle_every_target(threads);          // when most rows are asked
//   coopt::RegretRows<__int128>::Work work;
//   std::vector<coopt::RegretSearch<__int128>::Entry> row;
//   rows.row(0, std::nullopt, row, -1, work);   // as RegretSearch::row
//
// Contract: row(i, limit, out, keep, work) gives exactly what
// RegretSearch<T>::row(i, limit, out, keep) gives (the same columns, the
// same regrets): regret(i, j) = R(i, j) + the distance from the node of
// column j to row i, with R(i, j) and the sum in T. A row that needs a
// distance the 64-bit pass leaves at DISTANCE_CAP (one that may lie within
// the limit, or is asked for with no limit, or is kept's) is searched
// again by RegretSearch in T, made once on first need and shared by every
// Work. Copies of nothing: one RegretRows serves every thread, each with
// its own Work; settle_every_target must not run while rows are read.
#ifndef COOPT_REGRET_ROWS_H
#define COOPT_REGRET_ROWS_H

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "regret_distances.h"
#include "regrets.h"

namespace coopt {

template <class T>
class RegretRows {
 public:
  using Entry = typename RegretSearch<T>::Entry;

  RegretRows(const T* costs, int rows, int columns, const AssignmentSolution<T>& solution,
             int threads = 1);

  void settle_every_target(int threads) { distances_.settle_every_target(threads); }

  struct Work {
    typename RegretDistances<T>::Work distances;
    std::optional<RegretSearch<T>> search;  // this Work's copy of the exact search
  };
  void row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep, Work& work) const;

 private:
  T reduced(int i, int j) const {
    return costs_[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(j)] -
           solution_.u[i] - solution_.v[j];
  }
  // Fills out from the 64-bit distances; false when a distance it needs
  // was left at DISTANCE_CAP.
  bool row_from_distances(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                          Work& work) const;
  RegretSearch<T>& exact_search(Work& work) const;

  const T* costs_;
  const int rows_;
  const int columns_;
  const AssignmentSolution<T>& solution_;
  std::vector<int> holder_;  // the row holding each column, -1 when unheld
  RegretDistances<T> distances_;
  // The search in T, made on first need.
  mutable std::once_flag exact_made_;
  mutable std::unique_ptr<RegretSearch<T>> exact_;
};

#define COOPT_EXTERN_REGRET_ROWS(T) extern template class RegretRows<T>;
COOPT_EXTERN_REGRET_ROWS(std::int64_t)
COOPT_EXTERN_REGRET_ROWS(__int128)
COOPT_EXTERN_REGRET_ROWS(Int256)
COOPT_EXTERN_REGRET_ROWS(Int1024)
COOPT_EXTERN_REGRET_ROWS(Int3072)
#undef COOPT_EXTERN_REGRET_ROWS

}  // namespace coopt

#endif
