// Fuzz target: small cost matrices decoded from the bytes, solved, then
// enumerated over every row. Aborts when a result breaks what the programs
// rely on:
//   - every row is aligned to its own column, within the matrix;
//   - the reduced matrix is finite and non-negative, 0 on every aligned cell;
//   - each row's pair set holds its aligned column and only real columns;
//   - when every sum is exact (integers, quarters, multiples of a million
//     and a half), the alignment's
//     cost is the least over all assignments and each row's pair set is
//     exactly the columns it takes in some least-cost assignment.
//
// Layout: byte 0 gives the rows (1-6), byte 1 the columns (rows-8), then one
// or more bytes per cell: a kind and its payload. Missing bytes read as 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "coopt.h"
#include "munkres.h"

using namespace coopt;

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned next() { return pos_ < size_ ? data_[pos_++] : 0u; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A cost; exact is cleared for a cost that could make sums round (every
// other cost is a multiple of 1/4 well below 2^50, so all sums are exact).
double decode_cost(Bytes& in, bool& exact) {
  const unsigned kind = in.next();
  const unsigned payload = in.next();
  const int small = static_cast<int>(payload % 16) - 4;  // -4 .. 11
  switch (kind % 8) {
    case 0:
    case 1:
    case 2:
      return small;  // most cells: small integers, so that ties are common
    case 3:
      if ((payload >> 4) % 2 == 0) return small / 4.0;  // quarters: exact
      exact = false;
      return small / 4.0 + (payload >> 4) * 0.1;  // decimals
    case 4:
      // Large, either sign, beyond the enumeration's forbidden-cell cost.
      return ((payload & 1) ? 1.0 : -1.0) * static_cast<double>(payload >> 1) * 1e6 - 0.5;
    case 5: {
      exact = false;
      // Huge: up to the largest cost the programs accept, either sign.
      const double scale[4] = {1e300, 1e200, 1e100, 1e17};
      const double value = scale[payload % 4] * (1.0 + (payload >> 2) % 8);
      return (payload & 0x80) ? -std::min(value, 1e300) : std::min(value, 1e300);
    }
    case 6:
      exact = false;
      return (payload & 1 ? -1.0 : 1.0) * 4.9e-324 * (payload >> 1);  // subnormals
    default:
      return (kind >> 3) % 3;  // 0, 1 or 2: more ties
  }
}

[[noreturn]] void fail(const char* what, int row) {
  std::fprintf(stderr, "invariant broken: %s (row %d)\n", what, row);
  std::abort();
}

// Least assignment cost over every injective row -> column map, and for
// each row the columns it takes in one of least cost. Exact when sums are.
struct BruteForce {
  explicit BruteForce(Matrix<double>& matrix)
      : cost(matrix), choice(matrix.m_rows), used(matrix.m_columns) {}
  Matrix<double>& cost;
  std::vector<int> choice;
  std::vector<char> used;
  double best = INFINITY;
  std::vector<std::vector<int>> best_choices;

  void visit(int row, double sum) {
    if (row == cost.m_rows) {
      if (sum < best) {
        best = sum;
        best_choices.clear();
      }
      if (sum == best) best_choices.push_back(choice);
      return;
    }
    for (int c = 0; c < cost.m_columns; c++) {
      if (used[c]) continue;
      used[c] = 1;
      choice[row] = c;
      visit(row + 1, sum + cost(row, c));
      used[c] = 0;
    }
  }
};

void brute_force(Matrix<double>& cost, double& best, std::vector<std::set<int>>& optimal) {
  BruteForce search(cost);
  search.visit(0, 0.0);
  best = search.best;
  optimal.assign(cost.m_rows, {});
  for (const auto& assignment : search.best_choices)
    for (int i = 0; i < cost.m_rows; i++) optimal[i].insert(assignment[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int rows = 1 + static_cast<int>(in.next() % 6);
  const int columns = rows + static_cast<int>(in.next() % (9 - rows));
  Matrix<double> original;
  original.resize(rows, columns);
  bool exact = true;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) original(i, j) = decode_cost(in, exact);

  Matrix<double> reduced(original);
  std::vector<int> alignment;
  Munkres solver;
  solver.solve(alignment, reduced);

  if (static_cast<int>(alignment.size()) != rows) fail("alignment size", -1);
  std::vector<char> taken(columns, 0);
  for (int i = 0; i < rows; i++) {
    const int c = alignment[i];
    if (c < 0 || c >= columns) fail("aligned column outside the matrix", i);
    if (taken[c]) fail("column aligned twice", i);
    taken[c] = 1;
  }
  if (reduced.m_rows != rows || reduced.m_columns != columns) fail("reduced dimensions", -1);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (!std::isfinite(reduced(i, j))) fail("reduced cost not finite", i);
      if (reduced(i, j) < 0.0) fail("negative reduced cost", i);
    }
    if (reduced(i, alignment[i]) != 0.0) fail("aligned cell not 0", i);
  }

  const std::vector<std::set<int>> pairs = coopt::optimal_pairs(original, alignment, reduced, 0, rows - 1);
  if (static_cast<int>(pairs.size()) != rows) fail("pair sets", -1);
  for (int i = 0; i < rows; i++) {
    if (!pairs[i].count(alignment[i])) fail("pair set misses the aligned column", i);
    if (*pairs[i].begin() < 0 || *pairs[i].rbegin() >= columns) fail("pair outside", i);
  }

  if (exact) {
    double best = 0.0;
    std::vector<std::set<int>> optimal;
    brute_force(original, best, optimal);
    double found = 0.0;
    for (int i = 0; i < rows; i++) found += original(i, alignment[i]);
    if (found != best) fail("alignment not of least cost", -1);
    for (int i = 0; i < rows; i++)
      if (pairs[i] != optimal[i]) fail("pair set differs from every least-cost column", i);
  }
  return 0;
}
