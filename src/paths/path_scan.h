// One step of a shortest augmenting path search over every column: row i's
// relaxation of the distances and the choice of the next column to finish.
//
// Contract
//   For each column j of 0..n-1, with h = c[j] - v[j] - base:
//     if h < d[j]: d[j] = h and pred[j] = row.
//   Then returns the next column to finish and sets least to its distance:
//     - the first column with y[j] < 0 (unheld) and d[j] == dmin, as soon
//       as the pass meets one (it ends the search; the pass may stop there,
//       leaving later columns unrelaxed);
//     - otherwise the column of least d, the first unheld one among equals,
//       else the first among equals.
//   Finished columns carry the marks of ScanMarks<T>: d = finished_distance
//   and v = finished_price, so that no h undercuts them and no least picks
//   them. Every unfinished distance must lie below finished_distance; at
//   least one column must be unfinished.
//   The result is the same on every processor: the vector kernels (AVX-512,
//   else AVX2, chosen at run time) compute exactly what the plain loop does.
//
// Example (a first scan: every d at finished_distance, base 0)
//   std::fill(d, d + n, ScanMarks<double>::finished_distance);
//   double least;
//   int j = scan_row(costs_of_row_f, v, d, pred, y, n, 0.0, f,
//                    ScanMarks<double>::no_least, least);
#ifndef COOPT_PATH_SCAN_H
#define COOPT_PATH_SCAN_H

#include <cstdint>
#include <limits>

namespace coopt {

template <class T>
struct ScanMarks;

template <>
struct ScanMarks<double> {
  static constexpr double finished_distance = std::numeric_limits<double>::infinity();
  static constexpr double finished_price = -std::numeric_limits<double>::infinity();
  static constexpr double no_least = -std::numeric_limits<double>::infinity();
};

// 32-bit costs within LARGEST_INT32_COST (exact_limits.h, 2^25):
// every real value stays within 16 * 2^25 = 2^29; a finished column's
// h = c + 2^30 - base lies within 2^30 +- 9 * 2^25, above the mark 2^29 and
// below 2^31.
template <>
struct ScanMarks<std::int32_t> {
  static constexpr std::int32_t finished_distance = std::int32_t(1) << 29;
  static constexpr std::int32_t finished_price = -(std::int32_t(1) << 30);
  static constexpr std::int32_t no_least = std::numeric_limits<std::int32_t>::min();
};

template <class T>
int scan_row(const T* c, const T* v, T* d, int* pred, const int* y, int n, T base, int row,
             T dmin, T& least);
// The plain loop alone (what scan_row runs without AVX-512 or AVX2), for tests.
template <class T>
int scan_row_plain(const T* c, const T* v, T* d, int* pred, const int* y, int n, T base,
                   int row, T dmin, T& least);

// The two least of c[j] - v[j] over j = 0..n-1 (n >= 2) in the order of
// (value, column): the least at column first, the next at column second
// (equal to the least when it recurs). The initial phases' row scans.
template <class T>
struct TwoLeast {
  T least;
  int first;
  T next;
  int second;
};
template <class T>
TwoLeast<T> two_least(const T* c, const T* v, int n);

// Column minima, one row at a time: where c[j] < least[j], least[j] = c[j]
// and least_row[j] = row. Returns the greatest of c.
template <class T>
T lower_column_minima(const T* c, T* least, int* least_row, int row, int n);

// The first column of the least c[j] (n >= 1): where a row of a problem
// with fewer rows than columns, all prices 0, may start.
template <class T>
int least_column(const T* c, int n);

// The plain loops of the three (what they run without AVX-512; least_column
// without AVX2 too), for every value type.
template <class T>
int least_column_plain(const T* c, int n) {
  int least = 0;
  for (int j = 1; j < n; j++) least = c[j] < c[least] ? j : least;
  return least;
}

template <class T>
TwoLeast<T> two_least_plain(const T* c, const T* v, int n) {
  TwoLeast<T> t{c[0] - v[0], 0, c[1] - v[1], 1};
  if (t.next < t.least) t = {t.next, 1, t.least, 0};
  for (int j = 2; j < n; j++) {
    const T h = c[j] - v[j];
    if (h < t.next) {
      if (h >= t.least) {
        t.next = h;
        t.second = j;
      } else {
        t = {h, j, t.least, t.first};
      }
    }
  }
  return t;
}

template <class T>
T lower_column_minima_plain(const T* c, T* least, int* least_row, int row, int n) {
  T greatest = c[0];
  for (int j = 0; j < n; j++) {
    if (c[j] < least[j]) {
      least[j] = c[j];
      least_row[j] = row;
    }
    greatest = c[j] > greatest ? c[j] : greatest;
  }
  return greatest;
}

#define COOPT_EXTERN_SCAN_ROW(T)                                                                  \
  extern template int scan_row(const T*, const T*, T*, int*, const int*, int, T, int, T, T&);     \
  extern template int scan_row_plain(const T*, const T*, T*, int*, const int*, int, T, int, T, T&); \
  extern template TwoLeast<T> two_least(const T*, const T*, int);                                \
  extern template T lower_column_minima(const T*, T*, int*, int, int);                           \
  extern template int least_column(const T*, int);
COOPT_EXTERN_SCAN_ROW(double)
COOPT_EXTERN_SCAN_ROW(std::int32_t)
#undef COOPT_EXTERN_SCAN_ROW

}  // namespace coopt

#endif
