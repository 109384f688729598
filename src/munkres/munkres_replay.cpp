#include "munkres_replay.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Set when the compiler can build the AVX-512 kernels, which says nothing about the processor;
// supported() settles that at run time.
#define COOPT_REPLAY_AVX512 1
#endif

namespace coopt {
namespace {

// Four doubles per vector; the compiler maps them onto whatever the clone
// being built has (two SSE2 registers, one AVX2 register). Additions and
// subtractions only, element by element: every clone rounds exactly alike.
typedef double v4d __attribute__((vector_size(32)));
// Comparing two v4d gives this type: all bits set in a lane where the comparison holds, none
// elsewhere, ready to be ANDed with the bits of a double.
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
  // The group stays in local vectors through all the adjustments, so memory is read once and
  // written once however long the phase was. The copies use memcpy because row need not be aligned
  // to a vector.
  v4d x[ADD_VECTORS];
#pragma GCC unroll 8
  for (int v = 0; v < ADD_VECTORS; v++) __builtin_memcpy(&x[v], row + v * LANES, sizeof(v4d));
  // One addition per adjustment, in order. Summing the deltas first would round differently: 1e16
  // + 1 + 1 stays 1e16 in doubles, while 1e16 + 2 does not.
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
    // C is stored as a double so that this comparison runs in lanes as wide as the values; k
    // converts exactly.
    const double kk = k;
    const v4d kv = {kk, kk, kk, kk};
    const v4d dv = {d, d, d, d};
    if (COVERED) {
      // Has to be -0.0, not 0.0: adding +0.0 would turn a cell holding -0.0 into +0.0 and change
      // its bits. The addition also has to come before the subtraction below, as in the literal
      // steps.
      const double a = k > cover_at ? d : -0.0;
#pragma GCC unroll 4
      for (int v = 0; v < MASKED_VECTORS; v++) x[v] += a;
    }
#pragma GCC unroll 4
    for (int v = 0; v < MASKED_VECTORS; v++) {
      // Strictly greater: a column with C = 2 is untouched by adjustments 1 and 2 and first loses
      // d_3.
      const v4i uncovered = kv > c[v];
      // The AND leaves d's bits where the column is uncovered and +0.0 elsewhere, and subtracting
      // +0.0 keeps even a -0.0 as it is.
      x[v] -= (v4d)((v4i)dv & uncovered);
    }
  }
#pragma GCC unroll 4
  for (int v = 0; v < MASKED_VECTORS; v++) __builtin_memcpy(row + v * LANES, &x[v], sizeof(v4d));
}

#ifdef COOPT_REPLAY_AVX512
// The same operations eight doubles at a time, the columns' subtractions
// under a mask instead of a subtraction of +0.0: an operation the mask
// leaves out is one that would not have changed the value.
constexpr int WIDE = 8;
// Four vectors to a group, hence four mask bytes per adjustment; BYTES in fill_uncover_masks has
// to stay equal to this.
constexpr int WIDE_VECTORS = REPLAY_GROUP / WIDE;

__attribute__((target("avx512f"), always_inline)) inline void add_group_wide(
    double* row, const double* delta, int first, int last) {
  __m512d x[WIDE_VECTORS];
#pragma GCC unroll 4
  for (int v = 0; v < WIDE_VECTORS; v++) x[v] = _mm512_loadu_pd(row + v * WIDE);
  for (int k = first; k <= last; k++) {
    const __m512d d = _mm512_set1_pd(delta[k]);
#pragma GCC unroll 4
    for (int v = 0; v < WIDE_VECTORS; v++) x[v] = _mm512_add_pd(x[v], d);
  }
#pragma GCC unroll 4
  for (int v = 0; v < WIDE_VECTORS; v++) _mm512_storeu_pd(row + v * WIDE, x[v]);
}

// Adjustments first..last; the row's additions from adjustment add_from on.
// masks holds, per adjustment, one byte per vector: its uncovered columns.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline void masked_group_wide(
    double* row, const std::uint8_t* masks, const double* delta, int first, int add_from,
    int last) {
  __m512d x[WIDE_VECTORS];
#pragma GCC unroll 4
  for (int v = 0; v < WIDE_VECTORS; v++) x[v] = _mm512_loadu_pd(row + v * WIDE);
  int k = first;
  // Until the row is covered only subtractions are due. A row that stayed uncovered passes
  // add_from = last + 1, so this loop does all the work and the next one never runs.
  for (; k < add_from && k <= last; k++) {
    const __m512d d = _mm512_set1_pd(delta[k]);
    // The masks have a slot for k = 0 too, so k indexes them directly, without a shift by one.
    const std::uint8_t* uncovered = masks + k * WIDE_VECTORS;
#pragma GCC unroll 4
    for (int v = 0; v < WIDE_VECTORS; v++) x[v] = _mm512_mask_sub_pd(x[v], uncovered[v], x[v], d);
  }
  // From here the row is covered. An uncovered column gets both operations although they look as
  // if they cancel: (x + d) - d can round to something other than x.
  for (; k <= last; k++) {
    const __m512d d = _mm512_set1_pd(delta[k]);
    const std::uint8_t* uncovered = masks + k * WIDE_VECTORS;
#pragma GCC unroll 4
    for (int v = 0; v < WIDE_VECTORS; v++) {
      x[v] = _mm512_add_pd(x[v], d);
      x[v] = _mm512_mask_sub_pd(x[v], uncovered[v], x[v], d);
    }
  }
#pragma GCC unroll 4
  for (int v = 0; v < WIDE_VECTORS; v++) _mm512_storeu_pd(row + v * WIDE, x[v]);
}
#endif

// The literal operations, one cell at a time, for the columns from `from` on. With cover_at = 1, C
// = 2 and three adjustments, a cell not yet replayed skips d_1, gains d_2, then gains and loses
// d_3.
void replay_tail(double* row, int applied, int cover_at, const PhaseLog& log, int from) {
  const int last = log.count;
  for (int j = from; j < log.columns; j++) {
    double x = row[j];
    const double uncovered_from = log.uncover_at[j];
    for (int k = applied + 1; k <= last; k++) {
      if (k > cover_at) x = x + log.delta[k];
      if (k > uncovered_from) x = x - log.delta[k];
    }
    row[j] = x;
  }
}

}  // namespace

namespace {

// The walk over a row's groups of columns, one for every kernel family: a
// group no column of which was uncovered gets the row's additions alone
// (nothing when the row stays uncovered); any other the masked kernel from
// its first adjustment that changes a cell; the columns past the last full
// group the plain loop. Kernels provides add(x, delta, first, last) and
// masked(x, g, log, first, cover_at, covered) for one group.
template <class Kernels>
inline __attribute__((always_inline)) void replay_groups(double* row, int applied, int cover_at,
                                                         const PhaseLog& log) {
  const int last = log.count;
  if (applied >= last) return;
  const bool covered = cover_at < last;
  const int groups = log.columns / REPLAY_GROUP;
  for (int g = 0; g < groups; g++) {
    double* x = row + g * REPLAY_GROUP;
    const int least = log.group_first[g];
    if (least >= last) {
      if (covered) Kernels::add(x, log.delta, std::max(applied, cover_at) + 1, last);
      continue;
    }
    const int first = std::max(applied, covered ? std::min(cover_at, least) : least) + 1;
    Kernels::masked(x, g, log, first, cover_at, covered);
  }
  replay_tail(row, applied, cover_at, log, groups * REPLAY_GROUP);
}

// Four doubles per vector, in two halves of a group.
struct NarrowKernels {
  static inline __attribute__((always_inline)) void add(double* x, const double* delta, int first,
                                                        int last) {
    add_group(x, delta, first, last);
  }
  static inline __attribute__((always_inline)) void masked(double* x, int g, const PhaseLog& log,
                                                           int first, int cover_at, bool covered) {
    const double* c = log.uncover_at + g * REPLAY_GROUP;
    const int last = log.count;
    constexpr int HALF = MASKED_VECTORS * LANES;
    if (covered) {
      masked_half<true>(x, c, log.delta, first, last, cover_at);
      masked_half<true>(x + HALF, c + HALF, log.delta, first, last, cover_at);
    } else {
      masked_half<false>(x, c, log.delta, first, last, cover_at);
      masked_half<false>(x + HALF, c + HALF, log.delta, first, last, cover_at);
    }
  }
};

#ifdef COOPT_REPLAY_AVX512
// Eight doubles per vector, the whole group at once under the masks of
// fill_uncover_masks. Not always_inline: replay_groups is compiled for the
// baseline, so these are inlined only into replay_row_wide (flatten), which
// is compiled for their instructions.
struct WideKernels {
  static inline __attribute__((target("avx512f,avx512dq"))) void add(double* x, const double* delta,
                                                                    int first, int last) {
    add_group_wide(x, delta, first, last);
  }
  static inline __attribute__((target("avx512f,avx512dq"))) void masked(
      double* x, int g, const PhaseLog& log, int first, int cover_at, bool covered) {
    const int last = log.count;
    masked_group_wide(x, log.uncover_masks + static_cast<std::size_t>(g) * (last + 1) * WIDE_VECTORS,
                      log.delta, first, covered ? cover_at + 1 : last + 1, last);
  }
};
#endif

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
static void replay_row_narrow(double* row, int applied, int cover_at, const PhaseLog& log) {
  replay_groups<NarrowKernels>(row, applied, cover_at, log);
}

#ifdef COOPT_REPLAY_AVX512
__attribute__((target("avx512f,avx512dq"), flatten)) static void replay_row_wide(
    double* row, int applied, int cover_at, const PhaseLog& log) {
  replay_groups<WideKernels>(row, applied, cover_at, log);
}
#endif

// Covers full groups only, since the tail reads uncover_at itself. The log is not changed: the
// caller has to point log.uncover_masks at the vector's data, and again after each refill, which
// may move the storage.
void fill_uncover_masks(const PhaseLog& log, std::vector<std::uint8_t>& masks) {
  const int groups = log.columns / REPLAY_GROUP;
  constexpr int BYTES = REPLAY_GROUP / 8;
  // Clears whatever an earlier phase left; the loop below only sets bits.
  masks.assign(static_cast<std::size_t>(groups) * (log.count + 1) * BYTES, 0);
  for (int g = 0; g < groups; g++) {
    for (int k = 0; k <= log.count; k++) {
      std::uint8_t* byte = &masks[(static_cast<std::size_t>(g) * (log.count + 1) + k) * BYTES];
      for (int b = 0; b < REPLAY_GROUP; b++) {
        // Column 13 of a group lands in byte 1, bit 5. With C = 2 its bit is set from k = 3 to the
        // end.
        if (k > log.uncover_at[g * REPLAY_GROUP + b]) byte[b / 8] |= std::uint8_t(1u << (b % 8));
      }
    }
  }
}

bool supported(VectorWidth width) {
#ifdef COOPT_REPLAY_AVX512
  const CpuFeatures& cpu = cpu_features();
  return width == VectorWidth::narrow || (cpu.avx512f && cpu.avx512dq && cpu.bmi2);
#else
  return width == VectorWidth::narrow;
#endif
}

// Cached because it is the default argument of replay_row and so is evaluated on every call that
// gives no width.
VectorWidth widest_vectors() {
  static const VectorWidth widest =
      supported(VectorWidth::wide) ? VectorWidth::wide : VectorWidth::narrow;
  return widest;
}

// The caller answers for width being supported: it is not checked here. Where the wide kernel is
// not built, the width is ignored.
void replay_row(double* row, int applied, int cover_at, const PhaseLog& log, VectorWidth width) {
#ifdef COOPT_REPLAY_AVX512
  if (width == VectorWidth::wide) return replay_row_wide(row, applied, cover_at, log);
#endif
  replay_row_narrow(row, applied, cover_at, log);
}

// bound = (base * scale + dual) - shift. base * scale is exact (scale is
// 1 or a power of two and base has 24 bits or fewer), so a fused
// multiply-add, where the compiler makes one, gives the same bits.
template <typename Base>
inline __attribute__((always_inline)) void bound_offers_loop(const Base* base, double scale,
                                                             const double* dual, double shift,
                                                             const double* floor, double* above,
                                                             char* read, bool mark_lowered,
                                                             int from, int rows) {
  const char lowered = mark_lowered ? 2 : 0;
  for (int i = from; i < rows; i++) {
    // Keep this order of operations equal to the wide kernel's, since the addition and subtraction
    // round. For example base 3, scale 2, dual 1 and shift 0.5 give 6.5.
    const double bound = (static_cast<double>(base[i]) * scale + dual[i]) - shift;
    // A bound equal to the floor does not skip the row: the value itself may then tie with the
    // floor. With the bound 6.5, a floor of 6 skips and a floor of 6.5 reads.
    const bool skip = bound > floor[i];
    const bool lower = skip && bound < above[i];
    // A skipped row's value is never looked at, so above takes in the bound instead and stays a
    // lower bound for it. This happens whether or not the caller wants lowered rows marked.
    above[i] = lower ? bound : above[i];
    read[i] = skip ? (lower ? lowered : 0) : 1;
  }
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
static void bound_offers_narrow(const float* base, double scale, const double* dual,
                                double shift, const double* floor, double* above, char* read,
                                bool mark_lowered, int from, int rows) {
  bound_offers_loop(base, scale, dual, shift, floor, above, read, mark_lowered, from, rows);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
static void bound_offers_narrow(const std::uint16_t* base, double scale, const double* dual,
                                double shift, const double* floor, double* above, char* read,
                                bool mark_lowered, int from, int rows) {
  bound_offers_loop(base, scale, dual, shift, floor, above, read, mark_lowered, from, rows);
}

#ifdef COOPT_REPLAY_AVX512
// Eight base values widened to doubles, which is exact for both types; the overloads let one
// template serve both.
__attribute__((target("avx512f"))) inline __m512d load_base(const float* base) {
  return _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(base));
}
__attribute__((target("avx512f"))) inline __m512d load_base(const std::uint16_t* base) {
  return _mm512_maskz_cvtepi32_pd(
      0xff,
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base))));
}

// Returns how many rows it did: whole groups of eight.
template <bool MARK_LOWERED, typename Base>
__attribute__((target("avx512f,bmi2"))) int bound_offers_wide(const Base* base, double scale,
                                                              const double* dual, double shift,
                                                              const double* floor, double* above,
                                                              char* read, int rows) {
  // The column comes from memory, the rows' values from the cache: every
  // line of the column is asked for at once.
  const char* bytes = reinterpret_cast<const char*>(base);
  for (std::size_t at = 0; at < static_cast<std::size_t>(rows) * sizeof(Base); at += 64) {
    _mm_prefetch(bytes + at, _MM_HINT_T0);
  }
  const __m512d shift_v = _mm512_set1_pd(shift);
  const __m512d scale_v = _mm512_set1_pd(scale);
  int i = 0;
  for (; i + 8 <= rows; i += 8) {
    const __m512d bound = _mm512_sub_pd(
        _mm512_add_pd(_mm512_mul_pd(load_base(base + i), scale_v), _mm512_loadu_pd(dual + i)),
        shift_v);
    // Ordered comparison, false on a NaN like the scalar `>`, so both widths would read such a
    // row.
    const __mmask8 skip = _mm512_cmp_pd_mask(bound, _mm512_loadu_pd(floor + i), _CMP_GT_OQ);
    const __m512d old = _mm512_loadu_pd(above + i);
    // Compared only in the skipped lanes, so lower is a subset of skip, and the store below leaves
    // the other lanes of above alone.
    const __mmask8 lower = _mm512_mask_cmp_pd_mask(skip, bound, old, _CMP_LT_OQ);
    _mm512_mask_storeu_pd(above + i, lower, bound);
    // Spreads the eight mask bits to the lowest bit of eight bytes, first row in the lowest byte.
    // If only rows 0 and 2 of the eight are to be read, flags is 0x010001.
    unsigned long long flags =
        _pdep_u64(static_cast<unsigned>(~skip) & 0xffu, 0x0101010101010101ull);
    // A lowered row was skipped, so its byte is still 0 and becomes 2, never 3.
    if (MARK_LOWERED) flags |= _pdep_u64(lower, 0x0202020202020202ull);
    __builtin_memcpy(read + i, &flags, sizeof flags);
  }
  // With 20 rows this is 16, and the narrow loop goes on with rows 16 to 19.
  return i;
}
#endif

template <typename Base>
void bound_offers(const Base* base, double scale, const double* dual, double shift,
                  const double* floor, double* above, char* read, int rows, bool mark_lowered,
                  VectorWidth width) {
  // Stays 0 when no wide pass runs, and the narrow loop then does every row.
  int from = 0;
#ifdef COOPT_REPLAY_AVX512
  if (width == VectorWidth::wide) {
    from = mark_lowered
               ? bound_offers_wide<true>(base, scale, dual, shift, floor, above, read, rows)
               : bound_offers_wide<false>(base, scale, dual, shift, floor, above, read, rows);
  }
#endif
  bound_offers_narrow(base, scale, dual, shift, floor, above, read, mark_lowered, from, rows);
}

// The template's body is visible only here, so other sources can link to just these two base
// types. A third would also need its own load_base and bound_offers_narrow overloads.
template void bound_offers(const float*, double, const double*, double, const double*, double*,
                           char*, int, bool, VectorWidth);
template void bound_offers(const std::uint16_t*, double, const double*, double, const double*,
                           double*, char*, int, bool, VectorWidth);

}  // namespace coopt
