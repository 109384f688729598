// Row loops on both cores: the rows split in ROW_PARTS fixed parts, which
// the caller and, when the process may use two cores and the cells are
// many enough to repay starting one, a helper thread take in turn.
//
//   SomeResult found[coopt::ROW_PARTS];
//   coopt::for_row_parts(rows, cells, [&](int part, int first, int last) {
//     for (int i = first; i < last; i++) ...;   // into found[part]
//   });
//   // merge found[0], found[1], ... in that order
//
// The parts are the same whatever the cores, and work must write nothing
// another part reads; whatever each part finds is the caller's to merge in
// the parts' order, so no result depends on the number of threads or on
// which thread ran which part. work must not throw.
//
// Each thread claims the next part left; the caller never waits for the
// helper to start, only for a part the helper has begun. On a machine
// whose other core is busy the helper may not run for a whole scheduler
// slice (several milliseconds, more than a short loop takes), or run at
// half speed: the caller then takes the parts it leaves. A helper that
// starts after every part is taken leaves at once.
#ifndef COOPT_ROW_PARTS_H
#define COOPT_ROW_PARTS_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "cores.h"

namespace coopt {

constexpr int ROW_PARTS = 16;

// Below this many cells a thread's start costs more than it saves.
constexpr std::size_t CELLS_FOR_A_SECOND_CORE = 1 << 18;

template <class Work>
void for_row_parts(int rows, std::size_t cells, Work&& work) {
  const auto run = [&work, rows](int part) {
    const long long first = static_cast<long long>(rows) * part / ROW_PARTS;
    const long long last = static_cast<long long>(rows) * (part + 1) / ROW_PARTS;
    work(part, static_cast<int>(first), static_cast<int>(last));
  };
  static const bool two_cores = usable_cores() >= 2;
  if (!two_cores || cells < CELLS_FOR_A_SECOND_CORE || rows < 2) {
    for (int part = 0; part < ROW_PARTS; part++) run(part);
    return;
  }
  struct Shared {
    std::atomic<int> next{0};      // the next part to claim
    std::atomic<int> finished{0};  // parts done
  };
  // Shared with the helper, which may outlive this call when it starts
  // after every part was claimed: it touches run only for a part it
  // claimed, which this call waits for.
  const auto shared = std::make_shared<Shared>();
  const auto claim_and_run = [](Shared& s, const auto& run_part) {
    for (int part; (part = s.next.fetch_add(1)) < ROW_PARTS;) {
      run_part(part);
      s.finished.fetch_add(1);
      s.finished.notify_all();
    }
  };
  std::thread([shared, &run, claim_and_run] { claim_and_run(*shared, run); }).detach();
  claim_and_run(*shared, run);
  for (int done; (done = shared->finished.load()) != ROW_PARTS;) shared->finished.wait(done);
}

}  // namespace coopt

#endif
