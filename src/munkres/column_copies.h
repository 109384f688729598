// Copies of the cost matrix by column, which the offers of a newly
// uncovered column read down its rows, and the rule for leaving a coarse
// copy for an exact one.
//
//   LargeVector<float> by_column(std::size_t(columns) * rows);
//   copy_by_column(matrix.m_matrix, rows, columns, by_column.data(),
//                  [](double x) { return static_cast<float>(x); });
//   // by_column[j * rows + i] is now the converted matrix[i][j]
//   std::vector<LeastEntry> least(128), scratch;
//   list_least_of_column(&by_column[j * rows], rows, 128, least.data(), scratch);
//   // least[c], c = 0..127: column j's 128 least values, ascending
#ifndef COOPT_COLUMN_COPIES_H
#define COOPT_COLUMN_COPIES_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace coopt {

// out[j * rows + i] = convert(matrix[i][j]), in 64 x 64 blocks so that both
// sides stay in the cache.
template <typename Out, typename Convert>
void copy_by_column(const double* const* matrix, int rows, int columns, Out* out,
                    Convert convert) {
  constexpr int BLOCK = 64;
  for (int i0 = 0; i0 < rows; i0 += BLOCK) {
    for (int j0 = 0; j0 < columns; j0 += BLOCK) {
      for (int i = i0; i < std::min(rows, i0 + BLOCK); i++) {
        const double* row = matrix[i];
        for (int j = j0; j < std::min(columns, j0 + BLOCK); j++) {
          out[static_cast<std::size_t>(j) * rows + i] = convert(row[j]);
        }
      }
    }
  }
}

// A value of a copy by column and its row.
struct LeastEntry {
  float base;
  int row;
};

// A column's `count` least values (count <= rows) with their rows,
// ascending, into out[0 .. count). Every row not listed holds at least the
// last listed value. Base converts to float exactly (float, or 16-bit
// steps); scratch is working space.
template <typename Base>
void list_least_of_column(const Base* column, int rows, int count, LeastEntry* out,
                          std::vector<LeastEntry>& scratch) {
  scratch.clear();
  if constexpr (sizeof(Base) == 2) {
    // 16-bit steps: only the rows in the least buckets of 256 steps that
    // hold count rows between them can be listed.
    int buckets[256] = {};
    for (int i = 0; i < rows; i++) buckets[column[i] >> 8]++;
    int last = 0;
    for (int held = buckets[0]; held < count; held += buckets[++last]) {
    }
    for (int i = 0; i < rows; i++) {
      if (column[i] >> 8 <= last) scratch.push_back({static_cast<float>(column[i]), i});
    }
  } else {
    for (int i = 0; i < rows; i++) scratch.push_back({static_cast<float>(column[i]), i});
  }
  const auto less = [](const LeastEntry& a, const LeastEntry& b) { return a.base < b.base; };
  std::nth_element(scratch.begin(), scratch.begin() + (count - 1), scratch.end(), less);
  std::sort(scratch.begin(), scratch.begin() + count, less);
  std::copy(scratch.begin(), scratch.begin() + count, out);
}

// A coarse copy (a lower bound of each cost, in 16 bits) pays while few of
// the rows its offers scan must read the cost itself: once more than one
// in 32 do, after at least four offers' worth of rows, an exact copy is
// cheaper.
inline bool coarse_copy_reads_too_many(double scanned, double read, int rows) {
  return scanned >= 4.0 * rows && read * 32.0 > scanned;
}

}  // namespace coopt

#endif
