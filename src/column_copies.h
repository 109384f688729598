// Copies of the cost matrix by column, which the offers of a newly
// uncovered column read down its rows, and the rule for leaving a coarse
// copy for an exact one.
//
//   LargeVector<float> by_column(std::size_t(columns) * rows);
//   copy_by_column(matrix.m_matrix, rows, columns, by_column.data(),
//                  [](double x) { return static_cast<float>(x); });
//   // by_column[j * rows + i] is now the converted matrix[i][j]
#ifndef COOPT_COLUMN_COPIES_H
#define COOPT_COLUMN_COPIES_H

#include <algorithm>
#include <cstddef>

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

// A coarse copy (a lower bound of each cost, in 16 bits) pays while few of
// the rows its offers scan must read the cost itself: once more than one
// in 32 do, after at least four offers' worth of rows, an exact copy is
// cheaper.
inline bool coarse_copy_reads_too_many(double scanned, double read, int rows) {
  return scanned >= 4.0 * rows && read * 32.0 > scanned;
}

}  // namespace coopt

#endif
