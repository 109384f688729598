/*
 * Lists the regrets of one row of an assignment: a column's reduced cost plus the distance to this
 * row from the row holding it, or from Z when none does. The constructor chooses one distance
 * table by the route and by what fits its cells, and keeps just that one. Each call for a row
 * reads distances from it, and when they leave the row undecided the exact search answers the
 * whole row instead.
 */
#include "regret_rows.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace coopt {

// At 2000 rows an integer width searches for up to 249 rows asked (8 * 249 = 1992) and takes the
// pass from 250; a rounded width changes over at 167 (12 * 167 = 2004). The products are long
// long, so they can't overflow int.
template <class T>
RegretRoute regret_route(int rows_asked, int rows) {
  const long long asked = rows_asked;
  if constexpr (rounded_width<T>) {
    return 12 * asked < rows ? RegretRoute::searches : RegretRoute::rounded_pass;
  }
  return 8 * asked < rows ? RegretRoute::searches : RegretRoute::integer_pass;
}

template <class T>
RegretRows<T>::RegretRows(const CostRows<T>& costs, int rows, int columns, const AssignmentSolution<T>& solution,
                          RegretRoute route, int threads)
    : costs_(costs),
      rows_(rows),
      columns_(columns),
      solution_(solution),
      holder_(static_cast<std::size_t>(columns), -1) {
  for (int k = 0; k < rows; k++) holder_[solution.column_of_row[k]] = k;
  if (route == RegretRoute::rounded_pass) {
    rounded_.emplace(costs, rows, columns, solution, threads);
    return;
  }
  if (route == RegretRoute::searches && rounded_width<T>) {
    rounded_.emplace(costs, rows, columns, solution, threads, RoundedDistances<T>::Scope::target_by_target);
    return;
  }
  // Cells are tried from 16 bits up, and a refused table is released before the next one is built,
  // so two never take memory together.
  small_.emplace(costs, rows, columns, solution, threads);
  if (small_cells_serve(route, threads)) return;
  small_.reset();
  narrow_.emplace(costs, rows, columns, solution, threads);
  // With no arc capped, every 32-bit distance is exact. The 64-bit cells below are taken even with
  // capped arcs; rows that meet the cap there go to the exact search.
  if (!narrow_->some_arc_capped()) {
    if (route != RegretRoute::searches) narrow_->settle_every_target(threads);
    return;
  }
  narrow_.reset();
  distances_.emplace(costs, rows, columns, solution, threads);
  if (route != RegretRoute::searches) distances_->settle_every_target(threads);
}

template <class T>
bool RegretRows<T>::small_cells_serve(RegretRoute route, int threads) {
  if (!small_->some_arc_capped()) {
    if (route != RegretRoute::searches) small_->settle_every_target(threads);
    return true;
  }
  if (rows_ == 0) return false;
  // The samples cost a small share of the pass and spare it where the
  // distances run past the cap (wide-ranging integers); searches in cells
  // whose samples stay below it each answer on their own.
  typename RegretDistances<T, std::int16_t>::Work work;
  const int nodes = small_->nodes();
  for (const int target : {0, rows_ / 2}) {
    const std::int16_t* distance = small_->toward(target, std::nullopt, work);
    if (std::find(distance, distance + nodes, SMALL_DISTANCE_CAP) != distance + nodes) return false;
  }
  if (route == RegretRoute::searches) return true;
  small_->settle_every_target(threads);
  // At 2000 rows up to 50 may have a node at the cap (40 * 50 = 2000); with 51 the constructor
  // drops this table, although it is settled.
  return 40 * static_cast<long long>(small_->targets_at_cap()) <= rows_;
}

// Threads with a Work each can share this object: the first to need exact_ builds it while others
// wait in call_once. A Work keeps the search made from it, so it must stay with one RegretRows.
template <class T>
RegretSearch<T>& RegretRows<T>::exact_search(Work& work) const {
  if (!work.search) {
    std::call_once(exact_made_, [&] {
      exact_ = std::make_unique<RegretSearch<T>>(costs_, rows_, columns_, solution_);
    });
    work.search.emplace(*exact_);
  }
  return *work.search;
}

template <class T>
template <class Distances>
bool RegretRows<T>::row_from_distances(const Distances& distances, typename Distances::Work& distances_work, int i,
                                       const std::optional<T>& limit, std::vector<Entry>& out, int keep) const {
  // A limit the integer distances can reach: those left at the cap are
  // beyond it.
  static const T cap = T(static_cast<long long>(Distances::CAP));
  std::optional<std::int64_t> near;
  if (limit && *limit < cap) {
    if constexpr (is_wide_integer<T>::value) {
      near = static_cast<std::int64_t>(limit->limb(0));
    } else {
      near = static_cast<std::int64_t>(*limit);
    }
  }
  // With a limit of 100 an unsettled table stops its search at 101, and nodes further off read as
  // the cap.
  const auto* distance = distances.toward(i, near, distances_work);
  if (!limit) {
    // Every column listed: collect_row's result without its per-column
    // choices (a distance at the cap ends the row, as there).
    out.resize(static_cast<std::size_t>(columns_));
    std::vector<T> scratch(costs_.stored() ? 0 : static_cast<std::size_t>(columns_));
    const T* c = costs_.row(i, columns_, scratch.data());
    const T u = solution_.u[i];
    const T* v = solution_.v.data();
    const int* holder = holder_.data();
    for (int j = 0; j < columns_; j++) {
      const auto d = distance[holder[j] >= 0 ? holder[j] : rows_];
      if (d >= Distances::CAP) return false;
      out[static_cast<std::size_t>(j)] = {j, c[j] - u - v[j] + T(static_cast<long long>(d))};
    }
    out[static_cast<std::size_t>(solution_.column_of_row[i])].regret = T(0);
    return true;
  }
  return collect_row(i, limit, out, keep, [&](int j, std::size_t node, std::optional<T>& regret) {
    const auto d = distance[node];
    // Reduced costs are >= 0, so a distance past the limit puts the regret past it too, and the
    // column is skipped. keep needs its value whatever the limit, so for it the row is given up.
    if (d >= Distances::CAP) return near && j != keep;  // at least the cap or beyond the limit: past it
    regret = reduced(i, j) + T(static_cast<long long>(d));
    return true;
  });
}

// The limit doesn't shorten the work in toward; it only filters the entries afterwards.
template <class T>
bool RegretRows<T>::row_from_rounded(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                                     Work& work) const {
  if (!rounded_->toward(i, work.exact_distances, work.state, work.rounded_search)) return false;
  if (!costs_.stored()) work.cost_row.resize(static_cast<std::size_t>(columns_));
  const T* costs = costs_.row(i, columns_, work.cost_row.data());
  const T ui = solution_.u[i];
  return collect_row(i, limit, out, keep, [&](int j, std::size_t node, std::optional<T>& regret) {
    regret = costs[j] - ui - solution_.v[j] + work.exact_distances[node];
    return true;
  });
}

// regret_of has three answers: false gives up the row, true with regret unset skips the column,
// true with a value offers it. The limit is inclusive: at 10, a regret of 10 is listed and 11 is
// dropped unless j is keep.
template <class T>
template <class RegretOf>
bool RegretRows<T>::collect_row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                                RegretOf regret_of) const {
  const int own = solution_.column_of_row[i];
  out.clear();
  for (int j = 0; j < columns_; j++) {
    if (j == own) {
      out.push_back({j, T(0)});
      continue;
    }
    const int k = holder_[j];
    std::optional<T> regret;
    if (!regret_of(j, static_cast<std::size_t>(k >= 0 ? k : rows_), regret)) return false;
    if (!regret) continue;
    if (limit && *limit < *regret && j != keep) continue;
    out.push_back({j, *regret});
  }
  return true;
}

template <class T>
void RegretRows<T>::row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                        Work& work) const {
  if (i < 0 || i >= rows_) throw std::invalid_argument("RegretRows: row outside the matrix");
  // The tests follow the constructor's order of choice; distances_ is set whenever the other three
  // are empty.
  const bool answered = rounded_  ? row_from_rounded(i, limit, out, keep, work)
                        : small_  ? row_from_distances(*small_, work.small_distances, i, limit, out, keep)
                        : narrow_ ? row_from_distances(*narrow_, work.narrow_distances, i, limit, out, keep)
                                  : row_from_distances(*distances_, work.distances, i, limit, out, keep);
  if (answered) return;
  exact_search(work).row(i, limit, out, keep);
}

// The templates are defined in this source file, so a further cost type needs a line in both
// lists.
template RegretRoute regret_route<std::int64_t>(int, int);
template RegretRoute regret_route<__int128>(int, int);
template RegretRoute regret_route<Int256>(int, int);
template RegretRoute regret_route<Int1024>(int, int);
template RegretRoute regret_route<Int3072>(int, int);

template class RegretRows<std::int64_t>;
template class RegretRows<__int128>;
template class RegretRows<Int256>;
template class RegretRows<Int1024>;
template class RegretRows<Int3072>;

}  // namespace coopt
