// The min-plus kernel of the all-pairs distances: a "matrix product" in
// which + takes the place of * and min the place of +, on 64-bit integers
// kept within [0, DISTANCE_CAP].
//
//   c[i][j] = min(c[i][j], min over m < depth of a[i][m] + b[m][j])
//   for i < rows, j < columns; row r of c starts r * ldc values on, of a
//   r * lda, of b r * ldb.
//
// Contract
//   Every value read lies in [0, DISTANCE_CAP]; then every sum formed is at
//   most 2 * DISTANCE_CAP < 2^63 and every value written stays within the
//   range, so the update is exact in any order. rows is a multiple of
//   ROW_TILE, columns of the cell type's column tile (so the vector loads
//   are whole). c may overlap a or b: each value then read is either
//   the old one or one already lowered by this call, and (the update being
//   monotone) a caller whose values are all lengths of walks, as the
//   all-pairs pass's are, ends with the same least values either way.
//
// The same holds for the narrower cells with their caps (NARROW_DISTANCE_CAP
// for 32 bits, SMALL_DISTANCE_CAP for 16: twice each still fits its type).
// Two kernels compute it, chosen once by the processor's features: AVX2
// register tiles of ROW_TILE rows by two or three vectors, and a plain loop
// for processors without AVX2. Both give the same values (exact
// arithmetic); min_plus_kernels() lists the ones this processor can run,
// so that tests compare each with the plain loop.
#ifndef COOPT_MIN_PLUS_H
#define COOPT_MIN_PLUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coopt {

// 2^62 - 1: twice it still fits a signed 64-bit integer.
constexpr std::int64_t DISTANCE_CAP = (std::int64_t{1} << 62) - 1;
// The same for the narrow kernel's 32-bit integers (min and add native in
// AVX2, eight lanes: four times the 64-bit kernel's updates).
constexpr std::int32_t NARROW_DISTANCE_CAP = (std::int32_t{1} << 30) - 1;
// And for the small kernel's 16-bit integers (sixteen lanes, twice the
// 32-bit kernel's updates): small integer costs, few-place decimals.
constexpr std::int16_t SMALL_DISTANCE_CAP = (std::int16_t{1} << 14) - 1;

constexpr int ROW_TILE = 4;
constexpr int COLUMN_TILE = 8;          // 64-bit integers and doubles
constexpr int NARROW_COLUMN_TILE = 16;  // 32-bit integers
constexpr int SMALL_COLUMN_TILE = 32;   // 16-bit integers

// The cap and column tile of each integer cell type.
template <class V>
struct DistanceCell;
template <>
struct DistanceCell<std::int64_t> {
  static constexpr std::int64_t CAP = DISTANCE_CAP;
  static constexpr int TILE = COLUMN_TILE;
};
template <>
struct DistanceCell<std::int32_t> {
  static constexpr std::int32_t CAP = NARROW_DISTANCE_CAP;
  static constexpr int TILE = NARROW_COLUMN_TILE;
};
template <>
struct DistanceCell<std::int16_t> {
  static constexpr std::int16_t CAP = SMALL_DISTANCE_CAP;
  static constexpr int TILE = SMALL_COLUMN_TILE;
};

template <class V>
using MinPlusKernelOf = void (*)(V* c, std::size_t ldc, const V* a, std::size_t lda, const V* b,
                                 std::size_t ldb, int rows, int columns, int depth);
using MinPlusKernel = MinPlusKernelOf<std::int64_t>;
using NarrowMinPlusKernel = MinPlusKernelOf<std::int32_t>;  // columns a multiple of NARROW_COLUMN_TILE
using SmallMinPlusKernel = MinPlusKernelOf<std::int16_t>;   // columns a multiple of SMALL_COLUMN_TILE
// The same on doubles (values >= 0, +inf allowed), each sum rounded once:
// c = min(c, fl(a + b)).
using RoundedMinPlusKernel = MinPlusKernelOf<double>;

// The count of near candidates, on doubles, one candidate at a time: for
// j < columns (a multiple of COLUMN_TILE), where
// fl(arc + distance[j]) <= bound[j], count[j] += 1 and last[j] = candidate.
using NearCountKernel = void (*)(std::int64_t* count, double* last, const double* bound, const double* distance,
                                 double arc, double candidate, int columns);

// The fastest kernels this processor runs.
MinPlusKernel min_plus_kernel();
NarrowMinPlusKernel narrow_min_plus_kernel();
SmallMinPlusKernel small_min_plus_kernel();
template <class V>
MinPlusKernelOf<V> exact_min_plus_kernel();  // V: std::int64_t, std::int32_t or std::int16_t
RoundedMinPlusKernel rounded_min_plus_kernel();
NearCountKernel near_count_kernel();

struct MinPlusKernels {
  std::string name;
  MinPlusKernel exact;
  NarrowMinPlusKernel narrow;
  SmallMinPlusKernel small;
  RoundedMinPlusKernel rounded;
  NearCountKernel near_count;
};
// Every set of kernels this processor runs, the plain loops first.
std::vector<MinPlusKernels> min_plus_kernels();

}  // namespace coopt

#endif
