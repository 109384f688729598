#include "munkres_replay.h"

#include <algorithm>

namespace coopt {
namespace {

// Four doubles per vector; the compiler maps them onto whatever the clone
// being built has (two SSE2 registers, one AVX2 register). Additions and
// subtractions only, element by element: every clone rounds exactly alike.
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4i __attribute__((vector_size(32)));
constexpr int LANES = 4;
constexpr int ADD_VECTORS = REPLAY_GROUP / LANES;
// The masked kernel keeps the columns' C beside their values: half a group
// at a time, so that both fit the registers.
constexpr int MASKED_VECTORS = ADD_VECTORS / 2;

// A group of columns none of which was uncovered, in a covered row:
// x = x + d_k for k = first..last.
inline __attribute__((always_inline)) void add_group(double* row, const double* delta, int first,
                                                     int last) {
  v4d x[ADD_VECTORS];
#pragma GCC unroll 8
  for (int v = 0; v < ADD_VECTORS; v++) __builtin_memcpy(&x[v], row + v * LANES, sizeof(v4d));
  for (int k = first; k <= last; k++) {
    const double d = delta[k];
#pragma GCC unroll 8
    for (int v = 0; v < ADD_VECTORS; v++) x[v] += d;
  }
#pragma GCC unroll 8
  for (int v = 0; v < ADD_VECTORS; v++) __builtin_memcpy(row + v * LANES, &x[v], sizeof(v4d));
}

// Any other group: per adjustment the row's addition (-0.0 before the row
// was covered) and each column's subtraction (+0.0 before it was uncovered).
template <bool COVERED>
inline __attribute__((always_inline)) void masked_half(double* row, const double* uncover_at,
                                                       const double* delta, int first, int last,
                                                       int cover_at) {
  v4d x[MASKED_VECTORS];
  v4d c[MASKED_VECTORS];
#pragma GCC unroll 4
  for (int v = 0; v < MASKED_VECTORS; v++) {
    __builtin_memcpy(&x[v], row + v * LANES, sizeof(v4d));
    __builtin_memcpy(&c[v], uncover_at + v * LANES, sizeof(v4d));
  }
  for (int k = first; k <= last; k++) {
    const double d = delta[k];
    const double kk = k;
    const v4d kv = {kk, kk, kk, kk};
    const v4d dv = {d, d, d, d};
    if (COVERED) {
      const double a = k > cover_at ? d : -0.0;
#pragma GCC unroll 4
      for (int v = 0; v < MASKED_VECTORS; v++) x[v] += a;
    }
#pragma GCC unroll 4
    for (int v = 0; v < MASKED_VECTORS; v++) {
      const v4i uncovered = kv > c[v];
      x[v] -= (v4d)((v4i)dv & uncovered);
    }
  }
#pragma GCC unroll 4
  for (int v = 0; v < MASKED_VECTORS; v++) __builtin_memcpy(row + v * LANES, &x[v], sizeof(v4d));
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void replay_row(double* row, int applied, int cover_at, const PhaseLog& log) {
  const int last = log.count;
  if (applied >= last) return;
  const bool covered = cover_at < last;
  const double* delta = log.delta;
  const int groups = log.columns / REPLAY_GROUP;
  for (int g = 0; g < groups; g++) {
    double* x = row + g * REPLAY_GROUP;
    const int least = log.group_first[g];
    if (least >= last) {
      if (covered) add_group(x, delta, std::max(applied, cover_at) + 1, last);
      continue;
    }
    const int first = std::max(applied, covered ? std::min(cover_at, least) : least) + 1;
    const double* c = log.uncover_at + g * REPLAY_GROUP;
    constexpr int HALF = MASKED_VECTORS * LANES;
    if (covered) {
      masked_half<true>(x, c, delta, first, last, cover_at);
      masked_half<true>(x + HALF, c + HALF, delta, first, last, cover_at);
    } else {
      masked_half<false>(x, c, delta, first, last, cover_at);
      masked_half<false>(x + HALF, c + HALF, delta, first, last, cover_at);
    }
  }
  for (int j = groups * REPLAY_GROUP; j < log.columns; j++) {
    double x = row[j];
    const double uncovered_from = log.uncover_at[j];
    for (int k = applied + 1; k <= last; k++) {
      if (k > cover_at) x = x + delta[k];
      if (k > uncovered_from) x = x - delta[k];
    }
    row[j] = x;
  }
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void bound_offers(const float* base, const double* dual, double shift, const double* floor,
                  double* above, char* read, int rows) {
  for (int i = 0; i < rows; i++) {
    const double bound = (static_cast<double>(base[i]) + dual[i]) - shift;
    const bool skip = bound > floor[i];
    above[i] = skip && bound < above[i] ? bound : above[i];
    read[i] = !skip;
  }
}

}  // namespace coopt
