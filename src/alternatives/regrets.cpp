#include "regrets.h"

#include <algorithm>
#include <stdexcept>

namespace coopt {

template <class T>
RegretSearch<T>::RegretSearch(const CostRows<T>& costs, int rows, int columns,
                              const AssignmentSolution<T>& solution)
    : costs_(costs),
      rows_(rows),
      columns_(columns),
      column_of_row_(solution.column_of_row),
      u_(solution.u),
      v_(solution.v),
      holder_(static_cast<std::size_t>(columns), -1),
      wide_(rows < columns) {
  if (rows < 0 || columns < rows || static_cast<int>(column_of_row_.size()) != rows ||
      static_cast<int>(u_.size()) != rows || static_cast<int>(v_.size()) != columns) {
    throw std::invalid_argument("RegretSearch needs an assignment of every row and its duals");
  }
  const std::size_t n = static_cast<std::size_t>(rows);
  for (int k = 0; k < rows; k++) holder_[column_of_row_[k]] = k;
  auto to_row = std::make_shared<std::vector<T>>(n * n);
  for (int k = 0; k < rows; k++) {
    for (int l = 0; l < rows; l++) {
      (*to_row)[static_cast<std::size_t>(l) * n + static_cast<std::size_t>(k)] = reduced(k, column_of_row_[l]);
    }
  }
  to_row_ = std::move(to_row);
  if (wide_) {
    to_unheld_.resize(n);
    vacancy_.resize(n);
    for (int k = 0; k < rows; k++) {
      bool any = false;
      for (int f = 0; f < columns; f++) {
        if (holder_[f] >= 0) continue;
        const T r = reduced(k, f);
        if (!any || r < to_unheld_[k]) to_unheld_[k] = r;
        any = true;
      }
      vacancy_[k] = -v_[column_of_row_[k]];
    }
  }
  const std::size_t nodes = n + (wide_ ? 1 : 0);
  distance_.resize(nodes);
  settled_.resize(nodes);
  open_.reserve(nodes);
}

// Dijkstra toward target over the n + 1 nodes (the rows, then Z), each
// node settled at its distance to the target; with a limit, it stops once
// every node left lies beyond it. Every row has an arc to the target, so
// all start reached; the open nodes are kept in a list that shrinks as
// they settle, and one pass over it both relaxes them and finds the next
// to settle (distances do not depend on which of equals settles first).
template <class T>
void RegretSearch<T>::shortest_paths_to(int target, const std::optional<T>& limit) {
  const int rows = rows_;
  const int z = rows;
  T* const distance = distance_.data();
  char* const settled = settled_.data();
  std::fill(settled_.begin(), settled_.end(), 0);
  std::vector<int>& open = open_;
  open.clear();
  const T* into_target = to_row_->data() + static_cast<std::size_t>(target) * static_cast<std::size_t>(rows);
  for (int k = 0; k < rows; k++) {
    distance[k] = into_target[k];
    if (k != target) open.push_back(k);
  }
  distance[target] = T(0);
  settled[target] = 1;
  if (wide_) {
    distance[z] = vacancy_[target];
    open.push_back(z);
  }
  std::size_t best = 0;
  for (std::size_t at = 1; at < open.size(); at++) {
    if (distance[open[at]] < distance[open[best]]) best = at;
  }
  while (!open.empty()) {
    const int next = open[best];
    if (limit && *limit < distance[next]) return;
    settled[next] = 1;
    open[best] = open.back();
    open.pop_back();
    const T here = distance[next];
    best = 0;
    const std::size_t count = open.size();
    int* const list = open.data();
    if (next == z) {
      // Arcs k -> Z: row k moves into its best unheld column.
      const T* arcs = to_unheld_.data();
      for (std::size_t at = 0; at < count; at++) {
        const int k = list[at];
        const T candidate = arcs[k] + here;
        if (candidate < distance[k]) distance[k] = candidate;
        if (distance[k] < distance[list[best]]) best = at;
      }
      continue;
    }
    // Arcs k -> next: row k moves into a_next; arc Z -> next: a_next left
    // vacant.
    const T* arcs = to_row_->data() + static_cast<std::size_t>(next) * static_cast<std::size_t>(rows);
    for (std::size_t at = 0; at < count; at++) {
      const int k = list[at];
      const T candidate = (k == z ? vacancy_[next] : arcs[k]) + here;
      if (candidate < distance[k]) distance[k] = candidate;
      if (distance[k] < distance[list[best]]) best = at;
    }
  }
}

template <class T>
void RegretSearch<T>::row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep) {
  if (i < 0 || i >= rows_) throw std::invalid_argument("RegretSearch: row outside the matrix");
  out.clear();
  shortest_paths_to(i, limit);
  // A kept column beyond the limit needs its node's distance: search it all.
  if (keep >= 0 && keep != column_of_row_[i]) {
    const int node = holder_[keep] >= 0 ? holder_[keep] : rows_;
    if (!settled_[node]) shortest_paths_to(i, std::nullopt);
  }
  const int own = column_of_row_[i];
  for (int j = 0; j < columns_; j++) {
    if (j == own) {
      out.push_back({j, T(0)});
      continue;
    }
    const int k = holder_[j];
    const int node = k >= 0 ? k : rows_;  // Z for an unheld column
    if (!settled_[node]) continue;
    const T regret = reduced(i, j) + distance_[node];
    if (limit && *limit < regret && j != keep) continue;
    out.push_back({j, regret});
  }
}

template class RegretSearch<std::int64_t>;
template class RegretSearch<__int128>;
template class RegretSearch<Int256>;
template class RegretSearch<Int1024>;
template class RegretSearch<Int3072>;

}  // namespace coopt
