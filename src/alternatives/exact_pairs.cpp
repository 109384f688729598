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

#include <algorithm>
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


// The zero graph of a certificate (exact_pairs.h): its nodes the columns
// (and Z when rows < columns), its arcs the zero reduced costs off the
// alignment. certify() is the one pass that checks the certificate; asked
// to, it also lists each row's zero columns as long as they number at most
// a few per column or a 64th of the cells (a 128th of the costs' own
// bytes at 64 bits), so that the components and the sets
// read the lists instead of every cell, twice. Beyond that (ties
// everywhere) both scan the rows.
template <class T>
class ZeroGraph {
 public:
  enum class Zeros { unlisted, listed_if_few };

  ZeroGraph(const CostRows<T>& costs, int rows, int columns, const std::vector<int>& alignment,
            const std::vector<T>& u, const std::vector<T>& v)
      : costs_(costs), rows_(rows), columns_(columns), alignment_(alignment), u_(u), v_(v) {
    if (!costs.stored()) scratch_.resize(static_cast<std::size_t>(columns));
  }

  // Whether u, v certify the alignment: the shape, distinct aligned
  // columns in range, v <= 0 and 0 off the aligned columns, no negative
  // reduced cost and 0 on every aligned cell.
  bool certify(Zeros zeros) {
    if (!certifies_outside_cells()) return false;
    listed_ = zeros == Zeros::listed_if_few;
    if (listed_) first_zero_.assign(static_cast<std::size_t>(rows_) + 1, 0);
    std::vector<int> row_zeros(listed_ ? static_cast<std::size_t>(columns_) : 0);
    for (int i = 0; i < rows_; i++) {
      if (!certifies_row(i, row_zeros)) return false;
    }
    return true;
  }

  // The strongly connected component of every node (after certify).
  std::vector<int> components() const {
    const bool wide = rows_ < columns_;
    std::vector<int> holder(static_cast<std::size_t>(columns_), -1);
    for (int i = 0; i < rows_; i++) holder[alignment_[i]] = i;
    return strongly_connected_components(wide ? columns_ + 1 : columns_, [&](int node, int k) {
      return successor(holder, node, k);
    });
  }

  // Row r's optimal columns: its own and the zero columns in its own's
  // component.
  std::set<int> pairs_of_row(int r, const std::vector<int>& component) const {
    const int own = alignment_[r];
    // In increasing order, so that the set takes each at its end.
    std::vector<int> members;
    const auto add = [&](int j) {
      if (j > own && (members.empty() || members.back() < own)) members.push_back(own);
      members.push_back(j);
    };
    if (listed_) {
      for (std::size_t at = first_zero_[static_cast<std::size_t>(r)];
           at < first_zero_[static_cast<std::size_t>(r) + 1]; at++) {
        if (component[zeros_[at]] == component[own]) add(zeros_[at]);
      }
    } else {
      const T* cr = costs_.row(r, columns_, scratch_.data());
      for (int j = 0; j < columns_; j++) {
        if (j != own && component[j] == component[own] && reduced(cr, j, u_[r], v_[j]) == Formed<T>(0)) {
          add(j);
        }
      }
    }
    if (members.empty() || members.back() < own) members.push_back(own);
    return std::set<int>(members.begin(), members.end());
  }

 private:
  bool certifies_outside_cells() {
    if (rows_ < 0 || columns_ < rows_ || static_cast<int>(alignment_.size()) != rows_ ||
        static_cast<int>(u_.size()) != rows_ || static_cast<int>(v_.size()) != columns_) {
      return false;
    }
    std::vector<char> held(static_cast<std::size_t>(columns_), 0);
    for (const int j : alignment_) {
      if (j < 0 || j >= columns_ || held[j]) return false;
      held[j] = 1;
    }
    for (int j = 0; j < columns_; j++) {
      if (v_[j] > T(0) || (!held[j] && v_[j] != T(0))) return false;
    }
    return true;
  }

  // Row i's cells; its zero columns but its own appended to the lists
  // while they stay few. row_zeros: room for a row's zeros when listing.
  bool certifies_row(int i, std::vector<int>& row_zeros) {
    const T* ci = costs_.row(i, columns_, scratch_.data());
    const T ui = u_[i];
    const int own = alignment_[i];
    bool negative = false;
    std::size_t count = 0;
    if (listed_) {
      for (int j = 0; j < columns_; j++) {
        const int sign = reduced_sign(ci[j], ui, v_[j]);
        negative |= sign < 0;
        row_zeros[count] = j;
        count += sign == 0 && j != own;
      }
    } else {
      for (int j = 0; j < columns_; j++) negative |= reduced_sign(ci[j], ui, v_[j]) < 0;
    }
    if (negative || reduced(ci, own, ui, v_[own]) != Formed<T>(0)) return false;
    if (!listed_) return true;
    // Ties (small integers) leave tens of zeros in every row of a large
    // matrix; their lists still cost little beside the matrix itself.
    const std::size_t most_zeros = std::max(8 * (static_cast<std::size_t>(columns_) + 1),
                                            static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_) / 64);
    if (zeros_.size() + count <= most_zeros) {
      zeros_.insert(zeros_.end(), row_zeros.begin(), row_zeros.begin() + static_cast<std::ptrdiff_t>(count));
      first_zero_[static_cast<std::size_t>(i) + 1] = zeros_.size();
    } else {
      listed_ = false;
      zeros_ = {};
      first_zero_ = {};
    }
    return true;
  }

  // The k-th arc out of node (-1: none at k, -2: no more); Z is node
  // columns_, reached from every unheld column and reaching every column
  // a row may leave empty (v == 0).
  int successor(const std::vector<int>& holder, int node, int k) const {
    if (node == columns_) {
      if (k >= columns_) return -2;
      return v_[k] == T(0) ? k : -1;
    }
    const int i = holder[node];
    if (i < 0) return k == 0 ? columns_ : -2;
    if (listed_) {
      const std::size_t at = first_zero_[static_cast<std::size_t>(i)] + static_cast<std::size_t>(k);
      return at < first_zero_[static_cast<std::size_t>(i) + 1] ? zeros_[at] : -2;
    }
    if (k >= columns_) return -2;
    if (k == node) return -1;
    const T cell = costs_.at(i, k, columns_);
    return reduced(&cell, 0, u_[i], v_[k]) == Formed<T>(0) ? k : -1;
  }

  const CostRows<T> costs_;
  mutable std::vector<T> scratch_;  // a row formed from doubles (cost_rows.h)
  int rows_;
  int columns_;
  const std::vector<int>& alignment_;
  const std::vector<T>& u_;
  const std::vector<T>& v_;
  bool listed_ = false;
  std::vector<int> zeros_;               // the zero columns of each row but its own, in order
  std::vector<std::size_t> first_zero_;  // row i's at [first_zero_[i], first_zero_[i + 1])
};

}  // namespace

template <class T>
bool certifies(const CostRows<T>& costs, int rows, int columns, const std::vector<int>& alignment,
               const std::vector<T>& u, const std::vector<T>& v) {
  ZeroGraph<T> graph(costs, rows, columns, alignment, u, v);
  return graph.certify(ZeroGraph<T>::Zeros::unlisted);
}

template <class T>
std::optional<std::vector<std::set<int>>> exact_optimal_pairs(
    const CostRows<T>& costs, int rows, int columns, const std::vector<int>& alignment,
    const std::vector<T>& u, const std::vector<T>& v, int start_row, int end_row,
    const std::function<void(int rows_done)>& progress) {
  if (end_row >= start_row && (start_row < 0 || end_row >= rows)) {
    throw std::invalid_argument("optimal_pairs: row range outside the matrix");
  }
  ZeroGraph<T> graph(costs, rows, columns, alignment, u, v);
  if (!graph.certify(ZeroGraph<T>::Zeros::listed_if_few)) return std::nullopt;
  std::vector<std::set<int>> pairs;
  if (end_row < start_row) return pairs;
  const std::vector<int> component = graph.components();
  pairs.reserve(static_cast<std::size_t>(end_row - start_row + 1));
  for (int r = start_row; r <= end_row; r++) {
    pairs.push_back(graph.pairs_of_row(r, component));
    if (progress) progress(r - start_row + 1);
  }
  return pairs;
}

#define COOPT_EXACT_PAIRS(T)                                                                   \
  template bool certifies(const CostRows<T>&, int, int, const std::vector<int>&, const std::vector<T>&, \
                          const std::vector<T>&);                                               \
  template std::optional<std::vector<std::set<int>>> exact_optimal_pairs(                        \
      const CostRows<T>&, int, int, const std::vector<int>&, const std::vector<T>&, const std::vector<T>&, \
      int, int, const std::function<void(int)>&);
COOPT_EXACT_PAIRS(std::int64_t)
COOPT_EXACT_PAIRS(__int128)
COOPT_EXACT_PAIRS(Int256)
COOPT_EXACT_PAIRS(Int1024)
COOPT_EXACT_PAIRS(Int3072)
#undef COOPT_EXACT_PAIRS

}  // namespace coopt
