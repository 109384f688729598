// Replaying one phase's adjustments onto a row of the cost matrix.
//
// Within a phase (step 3 to step 5) rows only get covered and columns only
// get uncovered, so what a cell receives from the phase depends only on the
// adjustment count at which its row got covered (R), the count at which its
// column got uncovered (C) and the list of adjustment values d_1..d_K. At
// adjustment k the literal steps do, in this order,
//     x = x + d_k   when k > R   (the row is covered),
//     x = x - d_k   when k > C   (the column is uncovered).
// The replay performs exactly these operations, in this order, so every bit
// agrees with the cell-by-cell adjustments. It may also perform
// x + (-0.0) and x - (+0.0), which leave every finite x (signed zeros
// included) unchanged: that is what lets the kernels run branch-free over
// whole groups of columns.
#ifndef COOPT_MUNKRES_REPLAY_H
#define COOPT_MUNKRES_REPLAY_H

#include <cstdint>
#include <vector>

namespace coopt {

// Columns are replayed in groups of this many; each group knows the least
// C of its columns, so groups no column of which was uncovered take the
// plain path (additions only, or nothing).
constexpr int REPLAY_GROUP = 32;

struct PhaseLog {
  const double* delta = nullptr;       // delta[k] for k = 1..count; delta[0] unused
  int count = 0;                       // K, the adjustments of the phase
  const double* uncover_at = nullptr;  // C of every column, as a double (> count: never)
  const int* group_first = nullptr;    // least C of every full group of columns
  int columns = 0;
  // For the wide kernel (fill_uncover_masks): per full group of columns and
  // per k = 0..count, one byte per eight columns, bit b set when column
  // 8v + b of the group is uncovered at adjustment k (k > C).
  const std::uint8_t* uncover_masks = nullptr;
};

// Fills masks for log.uncover_masks from log.uncover_at.
void fill_uncover_masks(const PhaseLog& log, std::vector<std::uint8_t>& masks);

// The kernels come in two widths: four doubles per vector (AVX2 where the
// processor has it, else SSE2) and eight (AVX-512). Both perform the same
// operations on every value, so they give the same bits; the solver uses
// the widest the processor has, and the tests compare the two.
enum class VectorWidth { narrow, wide };
bool supported(VectorWidth width);
VectorWidth widest_vectors();

// Applies adjustments applied+1 .. log.count to row, whose cover count is
// cover_at (log.count or more: the row stayed uncovered).
void replay_row(double* row, int applied, int cover_at, const PhaseLog& log,
                VectorWidth width = widest_vectors());

// The offers' filter (deferred_adjustments.cpp), rows [0, rows): with
// bound = (base[i] * scale + dual[i]) - shift, a row whose bound exceeds
// floor[i] lowers above[i] to the bound when that is smaller and gets
// read[i] = 0, or 2 where it lowered above[i] and mark_lowered is set;
// every other row gets read[i] = 1. Base is float (scale 1) or
// std::uint16_t (scale a power of two).
template <typename Base>
void bound_offers(const Base* base, double scale, const double* dual, double shift,
                  const double* floor, double* above, char* read, int rows, bool mark_lowered,
                  VectorWidth width = widest_vectors());

}  // namespace coopt

#endif
