// Why the components give every optimal pair: with the certificate, the
// least-cost assignments are exactly the assignments using only cells with
// r == 0 and leaving empty only columns with v == 0 (any other costs
// sum(u) + sum(v) plus a positive amount). Such an assignment differs from
// the alignment by disjoint alternating cycles and paths; a path that ends
// in a column no row held, or frees one, closes into a cycle through Z.
// Row r moving from a_r to j is one step a_r -> j of such a cycle, so j is
// reachable back to a_r, and conversely every cycle through a_r -> j can be
// flipped into an optimal assignment giving r the column j.
#include "exact_pairs.h"

#include <stdexcept>
#include <type_traits>

#include "strongly_connected_components.h"
#include "wide_integer.h"

namespace coopt {

namespace {

// Where reduced costs are formed: 64-bit costs in 128 bits, so that duals
// beyond the solver's bounds fail the check instead of wrapping around;
// wider types as they stand, whose width the costs' bound leaves room in.
template <class T>
using Formed = std::conditional_t<std::is_same_v<T, std::int64_t>, __int128, T>;

template <class T>
Formed<T> reduced(const T* ci, int j, T ui, T vj) {
  return static_cast<Formed<T>>(ci[j]) - static_cast<Formed<T>>(ui) - static_cast<Formed<T>>(vj);
}

// The sign of the reduced cost c - u - v, exactly as reduced() forms it;
// 64-bit costs take one 64-bit subtraction unless it overflows.
template <class T>
int reduced_sign(T c, T u, T v) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    T d;
    if (!__builtin_sub_overflow(c, v, &d)) return (d > u) - (d < u);
  }
  const Formed<T> r = static_cast<Formed<T>>(c) - static_cast<Formed<T>>(u) - static_cast<Formed<T>>(v);
  return (r > Formed<T>(0)) - (r < Formed<T>(0));
}

template <class T>
const T* row_of(const T* costs, int columns, int i) {
  return costs + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
}

// The certificate's conditions on the shape, the alignment and v, without
// the cells; held marks the aligned columns.
template <class T>
bool certifies_outside_cells(int rows, int columns, const std::vector<int>& alignment,
                             const std::vector<T>& u, const std::vector<T>& v,
                             std::vector<char>& held) {
  if (rows < 0 || columns < rows || static_cast<int>(alignment.size()) != rows ||
      static_cast<int>(u.size()) != rows || static_cast<int>(v.size()) != columns) {
    return false;
  }
  held.assign(static_cast<std::size_t>(columns), 0);
  for (const int j : alignment) {
    if (j < 0 || j >= columns || held[j]) return false;
    held[j] = 1;
  }
  for (int j = 0; j < columns; j++) {
    if (v[j] > T(0) || (!held[j] && v[j] != T(0))) return false;
  }
  return true;
}

}  // namespace

template <class T>
bool certifies(const T* costs, int rows, int columns, const std::vector<int>& alignment,
               const std::vector<T>& u, const std::vector<T>& v) {
  std::vector<char> held;
  if (!certifies_outside_cells(rows, columns, alignment, u, v, held)) return false;
  for (int i = 0; i < rows; i++) {
    const T* ci = row_of(costs, columns, i);
    const T ui = u[i];
    for (int j = 0; j < columns; j++) {
      if (reduced(ci, j, ui, v[j]) < Formed<T>(0)) return false;
    }
    if (reduced(ci, alignment[i], ui, v[alignment[i]]) != Formed<T>(0)) return false;
  }
  return true;
}

// The zero graph's arcs are the zero reduced costs off the alignment, row
// by row. The pass that checks the certificate lists them as long as they
// number at most a few per column (memory O(columns)); the components and
// the sets then read the lists instead of every cell, twice. Beyond that
// (ties everywhere) both scan the rows.
template <class T>
std::optional<std::vector<std::set<int>>> exact_optimal_pairs(
    const T* costs, int rows, int columns, const std::vector<int>& alignment,
    const std::vector<T>& u, const std::vector<T>& v, int start_row, int end_row,
    const std::function<void(int rows_done)>& progress) {
  if (end_row >= start_row && (start_row < 0 || end_row >= rows)) {
    throw std::invalid_argument("optimal_pairs: row range outside the matrix");
  }
  std::vector<char> held;
  if (!certifies_outside_cells(rows, columns, alignment, u, v, held)) return std::nullopt;
  const std::size_t most_zeros = 8 * (static_cast<std::size_t>(columns) + 1);
  std::vector<int> zeros;       // the zero columns of each row but its own, in order
  std::vector<std::size_t> first_zero(static_cast<std::size_t>(rows) + 1, 0);
  bool listed = true;
  std::vector<int> row_zeros(static_cast<std::size_t>(columns));
  for (int i = 0; i < rows; i++) {
    const T* ci = row_of(costs, columns, i);
    const T ui = u[i];
    const int own = alignment[i];
    bool negative = false;
    std::size_t count = 0;
    for (int j = 0; j < columns; j++) {
      const int sign = reduced_sign(ci[j], ui, v[j]);
      negative |= sign < 0;
      row_zeros[count] = j;
      count += sign == 0 && j != own;
    }
    if (negative || reduced(ci, own, ui, v[own]) != Formed<T>(0)) return std::nullopt;
    if (listed && zeros.size() + count <= most_zeros) {
      zeros.insert(zeros.end(), row_zeros.begin(), row_zeros.begin() + static_cast<std::ptrdiff_t>(count));
      first_zero[static_cast<std::size_t>(i) + 1] = zeros.size();
    } else if (listed) {
      listed = false;
      zeros = {};
    }
  }
  std::vector<std::set<int>> pairs;
  if (end_row < start_row) return pairs;

  std::vector<int> holder(static_cast<std::size_t>(columns), -1);
  for (int i = 0; i < rows; i++) holder[alignment[i]] = i;
  const bool wide = rows < columns;
  const int z = columns;
  const auto successor = [&](int node, int k) -> int {
    if (node == z) {
      if (k >= columns) return -2;
      return v[k] == T(0) ? k : -1;
    }
    const int i = holder[node];
    if (i < 0) return k == 0 ? z : -2;
    if (listed) {
      const std::size_t at = first_zero[static_cast<std::size_t>(i)] + static_cast<std::size_t>(k);
      return at < first_zero[static_cast<std::size_t>(i) + 1] ? zeros[at] : -2;
    }
    if (k >= columns) return -2;
    const T* ci = row_of(costs, columns, i);
    return k != node && reduced(ci, k, u[i], v[k]) == Formed<T>(0) ? k : -1;
  };
  const std::vector<int> component = strongly_connected_components(wide ? columns + 1 : columns, successor);

  pairs.reserve(static_cast<std::size_t>(end_row - start_row + 1));
  std::vector<int> members;
  for (int r = start_row; r <= end_row; r++) {
    const int own = alignment[r];
    // In increasing order, so that the set takes each at its end.
    members.clear();
    const auto add = [&](int j) {
      if (j > own && (members.empty() || members.back() < own)) members.push_back(own);
      members.push_back(j);
    };
    if (listed) {
      for (std::size_t at = first_zero[static_cast<std::size_t>(r)];
           at < first_zero[static_cast<std::size_t>(r) + 1]; at++) {
        if (component[zeros[at]] == component[own]) add(zeros[at]);
      }
    } else {
      const T* cr = row_of(costs, columns, r);
      for (int j = 0; j < columns; j++) {
        if (j != own && component[j] == component[own] && reduced(cr, j, u[r], v[j]) == Formed<T>(0)) {
          add(j);
        }
      }
    }
    if (members.empty() || members.back() < own) members.push_back(own);
    pairs.emplace_back(members.begin(), members.end());
    if (progress) progress(r - start_row + 1);
  }
  return pairs;
}

#define COOPT_EXACT_PAIRS(T)                                                                   \
  template bool certifies(const T*, int, int, const std::vector<int>&, const std::vector<T>&,    \
                          const std::vector<T>&);                                               \
  template std::optional<std::vector<std::set<int>>> exact_optimal_pairs(                        \
      const T*, int, int, const std::vector<int>&, const std::vector<T>&, const std::vector<T>&, \
      int, int, const std::function<void(int)>&);
COOPT_EXACT_PAIRS(std::int64_t)
COOPT_EXACT_PAIRS(__int128)
COOPT_EXACT_PAIRS(Int256)
COOPT_EXACT_PAIRS(Int1024)
COOPT_EXACT_PAIRS(Int3072)
#undef COOPT_EXACT_PAIRS

}  // namespace coopt
