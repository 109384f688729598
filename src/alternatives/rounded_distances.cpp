#include "rounded_distances.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "blocked_closure.h"
#include "dense_search.h"
#include "min_plus.h"

namespace coopt {

template <class T>
double RoundedDistances<T>::near_factor(std::size_t stride) {
  const long double u = std::ldexp(1.0L, -53);
  const int delta = closure_depth(stride);
  // (1 + u) / (1 - u) * beta / alpha, with room to spare for the long
  // double arithmetic (64-bit significands: errors near 2^-64 per step),
  // then rounded up to a double.
  const long double step = (1 + u) / (1 - u);
  const long double rho = std::pow(step, delta + 1) * (1 + 2 * u) / (1 - 2 * u) * (1 + std::ldexp(1.0L, -40));
  const double rounded = static_cast<double>(rho);
  return static_cast<long double>(rounded) >= rho ? rounded : std::nextafter(rounded, 2.0);
}

template <class T>
RoundedDistances<T>::RoundedDistances(const CostRows<T>& costs, int rows, int columns,
                                      const AssignmentSolution<T>& solution, int threads, Scope scope)
    : costs_(costs),
      rows_(rows),
      columns_(columns),
      solution_(solution),
      nodes_(rows + (rows < columns ? 1 : 0)),
      stride_((static_cast<std::size_t>(nodes_) + COLUMN_TILE - 1) / COLUMN_TILE * COLUMN_TILE) {
  check_solution();
  if (nodes_ > rows_) find_arcs_to_unheld(threads);
  if (scope == Scope::target_by_target) {
    arcs_ = rounded_arcs(threads, std::numeric_limits<double>::infinity());
    return;
  }
  const std::vector<double> distance = rounded_distances(threads);
  count_first_steps(distance, threads);
  transpose_first_steps();
}

template <class T>
void RoundedDistances<T>::check_solution() const {
  if (rows_ < 0 || columns_ < rows_ || static_cast<int>(solution_.column_of_row.size()) != rows_ ||
      static_cast<int>(solution_.u.size()) != rows_ || static_cast<int>(solution_.v.size()) != columns_) {
    throw std::invalid_argument("RoundedDistances needs an assignment of every row and its duals");
  }
}

template <class T>
int RoundedDistances<T>::node_tiles() const {
  return (nodes_ + COLUMN_TILE - 1) / COLUMN_TILE;
}

// Only when there is a node Z (more columns than rows): to_unheld_[k] is
// the least reduced cost of row k over the columns no row holds.
template <class T>
void RoundedDistances<T>::find_arcs_to_unheld(int threads) {
  std::vector<char> held(static_cast<std::size_t>(columns_), 0);
  for (int k = 0; k < rows_; k++) held[solution_.column_of_row[k]] = 1;
  to_unheld_.resize(static_cast<std::size_t>(rows_));
  share_out(node_tiles(), threads, [&](int task) {
    std::vector<T> scratch(costs_.stored() ? 0 : static_cast<std::size_t>(columns_));
    for (int k = task * COLUMN_TILE; k < std::min(rows_, (task + 1) * COLUMN_TILE); k++) {
      const T* c = costs_.row(k, columns_, scratch.data());
      bool any = false;
      T best(0);
      for (int f = 0; f < columns_; f++) {
        if (held[f]) continue;
        const T r = c[f] - solution_.u[k] - solution_.v[f];
        if (!any || r < best) best = r;
        any = true;
      }
      to_unheld_[static_cast<std::size_t>(k)] = best;
    }
  });
}

// D^: the returned table holds at [k * stride + t] the rounded distance
// from k to t (padding +inf). Needs to_unheld_ (arc() reads it).
template <class T>
std::vector<double> RoundedDistances<T>::rounded_arcs(int threads, double diagonal) const {
  const std::size_t n = stride_;
  // [t * n + k]: the arc k -> t rounded, +inf for the padding.
  std::vector<double> arcs(n * n, std::numeric_limits<double>::infinity());
  const std::vector<int> holder = holders();
  // A buffer per thread: share_out runs task t on thread t % threads, so
  // no two tasks at once share one.
  const int sharing = std::max(1, threads);
  std::vector<std::vector<double>> buffers(static_cast<std::size_t>(sharing));
  share_out(node_tiles(), threads, [&](int task) {
    const int low = task * COLUMN_TILE;
    const int high = std::min(nodes_, low + COLUMN_TILE);
    // The task's arcs by node k, then t (arc_of[(k - low) * nodes + t]),
    // then written to the table by whole cache lines.
    std::vector<double>& arc_of = buffers[static_cast<std::size_t>(task % sharing)];
    arc_of.resize(static_cast<std::size_t>(COLUMN_TILE) * static_cast<std::size_t>(nodes_));
    std::vector<T> scratch;
    for (int k = low; k < high; k++) {
      double* from_k = arc_of.data() + static_cast<std::size_t>(k - low) * static_cast<std::size_t>(nodes_);
      rounded_arcs_from(k, holder, from_k, scratch);
      from_k[k] = diagonal;
    }
    for (int t = 0; t < nodes_; t++) {
      double* into_t = arcs.data() + static_cast<std::size_t>(t) * n + static_cast<std::size_t>(low);
      for (int k = 0; k < high - low; k++) {
        into_t[k] = arc_of[static_cast<std::size_t>(k) * static_cast<std::size_t>(nodes_) + static_cast<std::size_t>(t)];
      }
    }
  });
  return arcs;
}

template <class T>
std::vector<double> RoundedDistances<T>::rounded_distances(int threads) const {
  const std::size_t n = stride_;
  // distance[t * n + k]: first the arc k -> t rounded (0 on the diagonal),
  // then after the blocked pass the distance from k to t, then transposed:
  // distance[k * n + t].
  std::vector<double> distance = rounded_arcs(threads, 0.0);
  blocked_closure(distance.data(), n, rounded_min_plus_kernel(), threads);
  for (std::size_t r = 0; r < n; r++)
    for (std::size_t c = r + 1; c < n; c++) std::swap(distance[r * n + c], distance[c * n + r]);
  return distance;
}

// Starts the count of one source k: bound[t] = rho * D^(k, t), no
// candidate counted yet. Returns the largest bound over the row targets,
// past which no arc w^(k, l) can count (fl(w^ + D^) >= w^ since D^ >= 0).
template <class T>
double RoundedDistances<T>::start_count(const double* from_k, double rho, std::vector<double>& bound,
                                        std::vector<double>& last, std::vector<std::int64_t>& count) const {
  double largest = 0.0;
  for (std::size_t t = 0; t < stride_; t++) {
    bound[t] = rho * from_k[t];
    if (t < static_cast<std::size_t>(rows_)) largest = std::max(largest, bound[t]);
    count[t] = 0;
    last[t] = -1.0;
  }
  return largest;
}

// The count pass, one source node k at a time, into first_step_ by source
// (first_step_[k * stride + t]): a row target t gets the candidate l when
// exactly one l has fl(w^(k, l) + D^(l, t)) <= fl(rho * D^(k, t)); by the
// bound of the header comment that l is then the one true first step.
template <class T>
void RoundedDistances<T>::count_first_steps(const std::vector<double>& distance, int threads) {
  const std::size_t n = stride_;
  const double rho = near_factor(n);
  const NearCountKernel count_near = near_count_kernel();
  first_step_.assign(n * n, -1);
  const std::vector<int> holder = holders();
  share_out(node_tiles(), threads, [&](int task) {
    std::vector<double> bound(n), last(n), arc_from_k(static_cast<std::size_t>(nodes_));
    std::vector<std::int64_t> count(n);
    std::vector<T> scratch;
    for (int k = task * COLUMN_TILE; k < std::min(nodes_, (task + 1) * COLUMN_TILE); k++) {
      const double largest = start_count(distance.data() + static_cast<std::size_t>(k) * n, rho, bound, last, count);
      rounded_arcs_from(k, holder, arc_from_k.data(), scratch);
      for (int l = 0; l < nodes_; l++) {
        if (l == k || (k == rows_ && l == rows_)) continue;
        const double w = arc_from_k[static_cast<std::size_t>(l)];
        if (!(w <= largest)) continue;
        count_near(count.data(), last.data(), bound.data(), distance.data() + static_cast<std::size_t>(l) * n, w,
                   static_cast<double>(l), static_cast<int>(n));
      }
      std::int32_t* step = first_step_.data() + static_cast<std::size_t>(k) * n;
      for (int t = 0; t < rows_; t++) {
        if (count[static_cast<std::size_t>(t)] == 1) step[t] = static_cast<std::int32_t>(last[static_cast<std::size_t>(t)]);
      }
    }
  });
}

// first_step_ from by source to by target, so that each target's tree is
// read in order: tiles of 64.
template <class T>
void RoundedDistances<T>::transpose_first_steps() {
  const std::size_t n = stride_;
  constexpr std::size_t TILE = 64;
  for (std::size_t r0 = 0; r0 < n; r0 += TILE)
    for (std::size_t c0 = r0; c0 < n; c0 += TILE)
      for (std::size_t r = r0; r < std::min(n, r0 + TILE); r++)
        for (std::size_t c = std::max(c0, r + 1); c < std::min(n, c0 + TILE); c++) {
          std::swap(first_step_[r * n + c], first_step_[c * n + r]);
        }
}

template <class T>
std::vector<int> RoundedDistances<T>::holders() const {
  std::vector<int> holder(static_cast<std::size_t>(columns_), -1);
  for (int l = 0; l < rows_; l++) holder[solution_.column_of_row[l]] = l;
  return holder;
}

template <class T>
void RoundedDistances<T>::rounded_arcs_from(int from, const std::vector<int>& holder, double* out,
                                            std::vector<T>& scratch) const {
  if (from == rows_) {
    for (int t = 0; t < rows_; t++) out[t] = static_cast<double>(arc(from, t));
    return;
  }
  if (!costs_.stored()) scratch.resize(static_cast<std::size_t>(columns_));
  const T* c = costs_.row(from, columns_, scratch.data());
  const T& u = solution_.u[from];
  for (int a = 0; a < columns_; a++) {
    const int t = holder[a];
    if (t >= 0 && t != from) out[t] = static_cast<double>(c[a] - u - solution_.v[a]);  // arc(from, t)
  }
  if (nodes_ > rows_) out[rows_] = static_cast<double>(arc(from, rows_));
}

template <class T>
T RoundedDistances<T>::arc(int from, int to) const {
  const std::vector<int>& column_of_row = solution_.column_of_row;
  if (from == rows_) return T(0) - solution_.v[column_of_row[to]];  // Z -> l: a_l left vacant
  if (to == rows_) return to_unheld_[static_cast<std::size_t>(from)];
  const int a = column_of_row[to];
  return costs_.at(from, a, columns_) - solution_.u[from] - solution_.v[a];
}

template <class T>
void RoundedDistances<T>::search_first_steps(int target, SearchWork& search) const {
  const std::size_t n = stride_;
  const std::size_t nodes = static_cast<std::size_t>(nodes_);
  const double* into_target = arcs_.data() + static_cast<std::size_t>(target) * n;
  search.distance.assign(into_target, into_target + nodes);
  search.key = search.distance;
  search.distance[static_cast<std::size_t>(target)] = 0.0;
  search.key[static_cast<std::size_t>(target)] = std::numeric_limits<double>::max();  // settled
  static const DenseSearch<double> dense = dense_search<double>();
  dense(search.distance.data(), search.key.data(), arcs_.data(), n, nodes_, std::numeric_limits<double>::max());
  // The count by node, candidate l by candidate: fl(w^(k, l) + D^(l)) <=
  // fl(rho * D^(k)); the padding's bound stays below its +inf arcs.
  const double rho = near_factor(n);
  search.bound.assign(n, -1.0);
  search.last.assign(n, -1.0);
  search.count.assign(n, 0);
  double largest = 0.0;
  for (std::size_t k = 0; k < nodes; k++) {
    search.bound[k] = rho * search.distance[k];
    largest = std::max(largest, search.bound[k]);
  }
  static const NearCountKernel count_near = near_count_kernel();
  for (int l = 0; l < nodes_; l++) {
    const double via = search.distance[static_cast<std::size_t>(l)];
    if (!(via <= largest)) continue;  // fl(w^ + via) >= via: no node counts l
    count_near(search.count.data(), search.last.data(), search.bound.data(),
               arcs_.data() + static_cast<std::size_t>(l) * n, via, static_cast<double>(l), static_cast<int>(n));
  }
  search.step.assign(nodes, -1);
  for (std::size_t k = 0; k < nodes; k++) {
    if (search.count[k] == 1) search.step[k] = static_cast<std::int32_t>(search.last[k]);
  }
}

template <class T>
bool RoundedDistances<T>::toward(int target, std::vector<T>& distance, std::vector<char>& state) const {
  SearchWork search;
  return toward(target, distance, state, search);
}

template <class T>
bool RoundedDistances<T>::toward(int target, std::vector<T>& distance, std::vector<char>& state,
                                 SearchWork& search) const {
  if (target < 0 || target >= rows_) throw std::invalid_argument("RoundedDistances: row outside the matrix");
  if (arcs_.empty()) {
    return follow_first_steps(target, first_step_.data() + static_cast<std::size_t>(target) * stride_, distance,
                              state);
  }
  search_first_steps(target, search);
  return follow_first_steps(target, search.step.data(), distance, state);
}

template <class T>
bool RoundedDistances<T>::follow_first_steps(int target, const std::int32_t* step, std::vector<T>& distance,
                                             std::vector<char>& state) const {
  constexpr char OPEN = 0, ON_PATH = 1, DONE = 2;
  distance.assign(static_cast<std::size_t>(nodes_), T(0));
  state.assign(static_cast<std::size_t>(nodes_), OPEN);
  state[static_cast<std::size_t>(target)] = DONE;
  // step[k]: the first step from k toward target.
  std::vector<int> path;
  for (int k = 0; k < nodes_; k++) {
    path.clear();
    int x = k;
    while (state[static_cast<std::size_t>(x)] == OPEN) {
      state[static_cast<std::size_t>(x)] = ON_PATH;
      path.push_back(x);
      x = step[x];
      // Undetermined, or (which the proof rules out) a cycle.
      if (x < 0 || x >= nodes_ || state[static_cast<std::size_t>(x)] == ON_PATH) return false;
    }
    for (std::size_t p = path.size(); p-- > 0;) {
      const int from = path[p];
      const int to = step[from];
      distance[static_cast<std::size_t>(from)] = arc(from, to) + distance[static_cast<std::size_t>(to)];
      state[static_cast<std::size_t>(from)] = DONE;
    }
  }
  return true;
}

template <class T>
int RoundedDistances<T>::determined_targets() const {
  std::vector<T> distance;
  std::vector<char> state;
  int determined = 0;
  for (int t = 0; t < rows_; t++) determined += toward(t, distance, state) ? 1 : 0;
  return determined;
}

template class RoundedDistances<std::int64_t>;
template class RoundedDistances<__int128>;
template class RoundedDistances<Int256>;
template class RoundedDistances<Int1024>;
template class RoundedDistances<Int3072>;

}  // namespace coopt
