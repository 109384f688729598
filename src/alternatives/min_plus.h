// The min-plus kernel of the all-pairs distances: a "matrix product" in
// which + takes the place of * and min the place of +, on 64-bit integers
// kept within [0, DISTANCE_CAP].
//
//   c[i][j] = min(c[i][j], min over m < depth of a[i][m] + b[m][j])
//   for i < rows, j < columns; row r of a matrix starts stride values on.
//
// Contract
//   Every value read lies in [0, DISTANCE_CAP]; then every sum formed is at
//   most 2 * DISTANCE_CAP < 2^63 and every value written stays within the
//   range, so the update is exact in any order. rows is a multiple of
//   ROW_TILE, columns of COLUMN_TILE, stride of COLUMN_TILE (so the vector
//   loads are whole). c may overlap a or b: each value then read is either
//   the old one or one already lowered by this call, and (the update being
//   monotone) a caller whose values are all lengths of walks, as the
//   all-pairs pass's are, ends with the same least values either way.
//
// Two kernels compute it, chosen once by the processor's features: AVX2
// register tiles of ROW_TILE rows by COLUMN_TILE columns, and a plain loop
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

constexpr int ROW_TILE = 4;
constexpr int COLUMN_TILE = 8;

using MinPlusKernel = void (*)(std::int64_t* c, const std::int64_t* a, const std::int64_t* b,
                               std::size_t stride, int rows, int columns, int depth);

// The fastest kernel this processor runs.
MinPlusKernel min_plus_kernel();

struct NamedMinPlusKernel {
  std::string name;
  MinPlusKernel kernel;
};
// Every kernel this processor runs, the plain loop first.
std::vector<NamedMinPlusKernel> min_plus_kernels();

}  // namespace coopt

#endif
