// The regrets of one row at a time (regrets.h), in the exact costs' own
// width, from one of three ways to the distances:
//   - RegretRoute::searches: one integer Dijkstra per row asked
//     (regret_distances.h, dense_search.h), for a few rows;
//   - RegretRoute::integer_pass: the blocked integer pass over all pairs,
//     for most rows of costs whose reduced costs fit 64 bits;
// both in 16- or 32-bit cells when every arc lies below their cap (then
// so does every distance, at most its direct arc), else in 64-bit ones;
// both also in 16-bit cells when the distances stay below their cap
// though some arcs do not (integers to 99999, 3-place decimals): two
// sample targets searched first, then the searches or the pass, the pass
// kept when at most one row in 40 has a distance at the cap (each row at
// the cap is searched again);
//   - RegretRoute::rounded_pass: the blocked pass in doubles with its
//     exact settlement (rounded_distances.h), for most rows of wider costs;
//     for a few of their rows (RegretRoute::searches on int128 and int256)
//     the same in doubles target by target.
// Each is exact where it answers; a row it leaves undecided (a distance
// the integer ways leave at their cap that may matter, a target the
// rounded pass could not settle) is searched again by RegretSearch in T,
// made once on first need and shared by every Work.
//
//   coopt::RegretRows<__int128> rows(costs, m, n, solution, coopt::RegretRoute::rounded_pass, threads);
//   coopt::RegretRows<__int128>::Work work;
//   std::vector<coopt::RegretSearch<__int128>::Entry> row;
//   rows.row(0, std::nullopt, row, -1, work);   // as RegretSearch::row
//
// Contract: row(i, limit, out, keep, work) gives exactly what
// RegretSearch<T>::row(i, limit, out, keep) gives (the same columns, the
// same regrets): regret(i, j) = R(i, j) + the distance from the node of
// column j to row i, with R(i, j) and the sum in T. One RegretRows serves
// every thread, each with its own Work.
#ifndef COOPT_REGRET_ROWS_H
#define COOPT_REGRET_ROWS_H

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "regret_distances.h"
#include "regrets.h"
#include "rounded_distances.h"

namespace coopt {

enum class RegretRoute { searches, integer_pass, rounded_pass };

// The route for rows_asked of rows (bench/regrets_bench.py): the integer
// pass over all pairs costs about what an eighth of the rows searched one
// by one in integer cells does (a search reads the whole table of arcs per
// row, in vectors), limit or not; the rounded pass for the widths past 64
// bits whose values doubles hold (int128, int256) about what a twelfth of
// the rows searched in doubles does (a search and its count read a table
// of doubles twice per row, from memory at these sizes). The integer pass
// for the other widths.
template <class T>
RegretRoute regret_route(int rows_asked, int rows);

// The widths past 64 bits whose values doubles hold: the rounded ways.
template <class T>
constexpr bool rounded_width = std::is_same_v<T, __int128> || std::is_same_v<T, Int256>;

template <class T>
class RegretRows {
 public:
  using Entry = typename RegretSearch<T>::Entry;

  RegretRows(const CostRows<T>& costs, int rows, int columns, const AssignmentSolution<T>& solution, RegretRoute route,
             int threads = 1);

  struct Work {
    typename RegretDistances<T, std::int64_t>::Work distances;
    typename RegretDistances<T, std::int32_t>::Work narrow_distances;
    typename RegretDistances<T, std::int16_t>::Work small_distances;
    std::vector<T> exact_distances;
    std::vector<T> cost_row;  // the row asked, when the costs are derived
    std::vector<char> state;
    typename RoundedDistances<T>::SearchWork rounded_search;
    std::optional<RegretSearch<T>> search;  // this Work's copy of the exact search
  };
  void row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep, Work& work) const;

 private:
  T reduced(int i, int j) const {
    return costs_.at(i, j, columns_) - solution_.u[i] - solution_.v[j];
  }
  // Fills out from the integer distances; false when a distance it needs
  // was left at their cap.
  // The row's listed entries: its own column at 0, then every other column
  // whose regret regret_of(j, node, regret) gives and the limit keeps (or
  // keep); false as soon as regret_of answers false (the row needs another
  // way). node is the holder of column j, or rows for an unheld column.
  template <class RegretOf>
  bool collect_row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                   RegretOf regret_of) const;
  template <class Distances>
  bool row_from_distances(const Distances& distances, typename Distances::Work& distances_work, int i,
                          const std::optional<T>& limit, std::vector<Entry>& out, int keep) const;
  // Fills out from the rounded pass; false when it left row i undecided.
  bool row_from_rounded(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                        Work& work) const;
  RegretSearch<T>& exact_search(Work& work) const;
  // Whether the 16-bit cells of small_ answer for the route (settled when
  // it is a pass).
  bool small_cells_serve(RegretRoute route, int threads);

  const CostRows<T> costs_;
  const int rows_;
  const int columns_;
  const AssignmentSolution<T>& solution_;
  std::vector<int> holder_;  // the row holding each column, -1 when unheld
  // The 16-bit cells when they serve, else the 32-bit ones when every arc
  // fits them, else the 64-bit ones.
  std::optional<RegretDistances<T, std::int16_t>> small_;
  std::optional<RegretDistances<T, std::int32_t>> narrow_;
  std::optional<RegretDistances<T, std::int64_t>> distances_;
  std::optional<RoundedDistances<T>> rounded_;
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
