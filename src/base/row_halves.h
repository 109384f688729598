// Row loops on both cores: the rows split in two fixed halves, the second
// run on a thread of its own when the process may use two cores and the
// cells are many enough to repay starting one.
//
//   coopt::for_row_halves(rows, cells, [&](int half, int first, int last) {
//     for (int i = first; i < last; i++) ...;   // half 0: [0, rows / 2)
//   });
//
// The halves are the same whatever the cores, and work must write nothing
// the other half reads; whatever each half finds is the caller's to merge
// in the halves' order, so no result depends on the number of threads.
// work must not throw.
#ifndef COOPT_ROW_HALVES_H
#define COOPT_ROW_HALVES_H

#include <cstddef>
#include <thread>

#include "cores.h"

namespace coopt {

// Below this many cells a thread's start costs more than half the loop.
constexpr std::size_t CELLS_FOR_A_SECOND_CORE = 1 << 18;

template <class Work>
void for_row_halves(int rows, std::size_t cells, Work&& work) {
  const int middle = rows / 2;
  static const bool two_cores = usable_cores() >= 2;
  if (two_cores && cells >= CELLS_FOR_A_SECOND_CORE && middle > 0) {
    std::thread second([&] { work(1, middle, rows); });
    work(0, 0, middle);
    second.join();
    return;
  }
  work(0, 0, middle);
  work(1, middle, rows);
}

}  // namespace coopt

#endif
