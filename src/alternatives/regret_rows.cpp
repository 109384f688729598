#include "regret_rows.h"

namespace coopt {

template <class T>
RegretRows<T>::RegretRows(const T* costs, int rows, int columns, const AssignmentSolution<T>& solution,
                          int threads)
    : costs_(costs),
      rows_(rows),
      columns_(columns),
      solution_(solution),
      holder_(static_cast<std::size_t>(columns), -1),
      distances_(costs, rows, columns, solution, threads) {
  for (int k = 0; k < rows; k++) holder_[solution.column_of_row[k]] = k;
}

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
bool RegretRows<T>::row_from_distances(int i, const std::optional<T>& limit, std::vector<Entry>& out,
                                       int keep, Work& work) const {
  // A limit the 64-bit distances can reach: those left at DISTANCE_CAP are
  // beyond it.
  static const T cap = T(DISTANCE_CAP);
  std::optional<std::int64_t> near;
  if (limit && *limit < cap) {
    if constexpr (is_wide_integer<T>::value) {
      near = static_cast<std::int64_t>(limit->limb(0));
    } else {
      near = static_cast<std::int64_t>(*limit);
    }
  }
  const std::int64_t* distance = distances_.toward(i, near, work.distances);
  const int own = solution_.column_of_row[i];
  out.clear();
  for (int j = 0; j < columns_; j++) {
    if (j == own) {
      out.push_back({j, T(0)});
      continue;
    }
    const int k = holder_[j];
    const std::int64_t d = distance[k >= 0 ? k : distances_.unheld_node()];
    if (d >= DISTANCE_CAP) {
      if (near && j != keep) continue;  // at least DISTANCE_CAP or beyond the limit: past it
      return false;
    }
    const T regret = reduced(i, j) + T(static_cast<long long>(d));
    if (limit && *limit < regret && j != keep) continue;
    out.push_back({j, regret});
  }
  return true;
}

template <class T>
void RegretRows<T>::row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep,
                        Work& work) const {
  if (row_from_distances(i, limit, out, keep, work)) return;
  exact_search(work).row(i, limit, out, keep);
}

template class RegretRows<std::int64_t>;
template class RegretRows<__int128>;
template class RegretRows<Int256>;
template class RegretRows<Int1024>;
template class RegretRows<Int3072>;

}  // namespace coopt
