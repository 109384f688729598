// Row loops on both cores: the rows split in two fixed halves, the second
// offered to a thread of its own when the process may use two cores and the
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
//
// The second half goes to whichever thread claims it first: the helper
// when it starts in time, else the caller once its own half is done. On a
// machine whose other core is busy the helper may not run for a whole
// scheduler slice (several milliseconds, more than a short loop takes), so
// the caller never waits for it to start, only for a half it has begun;
// a helper that finds its half taken leaves at once.
#ifndef COOPT_ROW_HALVES_H
#define COOPT_ROW_HALVES_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "cores.h"

namespace coopt {

// Below this many cells a thread's start costs more than half the loop.
constexpr std::size_t CELLS_FOR_A_SECOND_CORE = 1 << 18;

template <class Work>
void for_row_halves(int rows, std::size_t cells, Work&& work) {
  const int middle = rows / 2;
  static const bool two_cores = usable_cores() >= 2;
  if (!two_cores || cells < CELLS_FOR_A_SECOND_CORE || middle == 0) {
    work(0, 0, middle);
    work(1, middle, rows);
    return;
  }
  struct SecondHalf {
    std::atomic<bool> claimed{false};
    std::atomic<bool> done{false};
  };
  // Shared with the helper, which may outlive this call when it starts
  // after the caller took its half.
  const auto second = std::make_shared<SecondHalf>();
  std::thread([second, &work, middle, rows] {
    if (second->claimed.exchange(true)) return;  // taken: work is not touched
    work(1, middle, rows);
    second->done.store(true);
    second->done.notify_one();
  }).detach();
  work(0, 0, middle);
  if (!second->claimed.exchange(true)) {
    work(1, middle, rows);
    return;
  }
  second->done.wait(false);
}

}  // namespace coopt

#endif
