// The results of linear_sum_assignment_batch: for each matrix the pair
// (row_ind, col_ind) of int64 arrays that coopt.linear_sum_assignment gives,
// all of them views of one block made once for the batch, into which the
// engine writes the pairs as it solves.
//
// A batch of small matrices spends as long making its result arrays as
// solving them; an array that views given memory skips NumPy's allocator
// (its memory-handler look-up and a malloc and free per array), and the
// engine's writing in place skips a result's own vectors.
// Invariants: matrix k's arrays are the block's [2 o_k, 2 o_k + p_k) and
// [2 o_k + p_k, 2 o_k + 2 p_k), p_k = min(rows, columns) its pairs and o_k
// the pairs before it, so no two results share an element; each array
// holds a reference to the block, which lives as long as any of them.
#ifndef COOPT_PYTHON_BATCH_RESULTS_H
#define COOPT_PYTHON_BATCH_RESULTS_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <coopt/coopt.h>

namespace coopt_python {

class BatchResults {
 public:
  explicit BatchResults(std::span<const coopt::CostsView> matrices);
  // Where the engine writes matrix k's pairs.
  std::span<const coopt::PairsOut> places() const { return places_; }
  // (row_ind, col_ind) of matrix k, once its pairs are written.
  pybind11::tuple pair(std::size_t k);

 private:
  pybind11::object view(std::int64_t* first, std::size_t count);

  std::vector<std::size_t> offset_;  // o_k, and the total pairs at the end
  std::vector<coopt::PairsOut> places_;
  pybind11::object block_;
};

}  // namespace coopt_python

#endif
