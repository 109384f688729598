// coopt::linear_sum_assignment over many matrices: the matrices cut into
// fixed runs of consecutive matrices, the runs dealt out to threads, each
// matrix solved exactly as on its own.
//
// Each result has its own slot, written by whichever thread solved it and
// by nothing else, so no result depends on the thread count or on which
// thread took which run. A run is handed to the caller's ready only once
// it is marked finished (release/acquire), and in index order; the caller
// solves runs itself while the next one in order is not finished. Threads
// start only for a batch whose work repays them: about n^2 m steps per
// n x m matrix (n the smaller side), with at least WORK_PER_THREAD steps
// for every thread started.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "coopt.h"
#include "cores.h"

namespace coopt {
namespace {

// About 100 microseconds of solving: a thread's start and end cost some
// 20 to 50.
constexpr double WORK_PER_THREAD = 2e5;
// Matrices of a run: at least MIN_RUN; for small matrices as many as make
// about WORK_PER_RUN steps (some tens of microseconds, so that a run's
// hand-over costs little beside it), at most MAX_RUN; and never so many
// that fewer than RUNS_PER_THREAD runs are left to share out.
constexpr std::size_t MIN_RUN = 8;
constexpr std::size_t MAX_RUN = 256;
constexpr double WORK_PER_RUN = 2e4;
constexpr std::size_t RUNS_PER_THREAD = 8;
// How often the caller calls waiting(), and waits for a run at most.
constexpr std::chrono::milliseconds WAIT_SLICE{50};

double work_of(const CostsView& view) {
  const double n = std::min(view.rows, view.columns);
  return n * static_cast<double>(view.rows) * static_cast<double>(view.columns);
}

double work_of(std::span<const CostsView> matrices) {
  double work = 0.0;
  for (const CostsView& view : matrices) work += work_of(view);
  return work;
}

int threads_for(std::span<const CostsView> matrices, double work, int threads) {
  const int cores = threads > 0 ? threads : usable_cores();
  const double repaid = std::max(1.0, work / WORK_PER_THREAD);
  const std::size_t runs = (matrices.size() + MIN_RUN - 1) / MIN_RUN;
  return static_cast<int>(std::min<double>({static_cast<double>(cores), repaid,
                                            static_cast<double>(std::max<std::size_t>(runs, 1))}));
}

std::size_t run_length(std::size_t count, double work, int threads) {
  const double mean = count == 0 ? 1.0 : std::max(1.0, work / static_cast<double>(count));
  std::size_t length = static_cast<std::size_t>(std::clamp(WORK_PER_RUN / mean, 1.0, double(MAX_RUN)));
  const std::size_t shared = count / (RUNS_PER_THREAD * static_cast<std::size_t>(threads));
  length = std::min(length, std::max<std::size_t>(shared, 1));
  return std::max(length, MIN_RUN);
}

// One batch being solved: its runs, who has taken which, which are done.
// solve_one(k) solves matrix k into a slot of its own; hand_over(first,
// last) gives the caller matrices [first, last), all solved.
class BatchPipeline {
 public:
  using SolveOne = std::function<void(std::size_t k)>;
  using HandOver = std::function<void(std::size_t first, std::size_t last)>;

  BatchPipeline(std::span<const CostsView> matrices, int threads, const std::atomic<bool>* stop,
                const SolveOne& solve_one)
      : matrices_(matrices), stop_(stop), solve_one_(solve_one) {
    const double work = work_of(matrices);
    thread_count_ = threads_for(matrices, work, threads);
    run_ = run_length(matrices.size(), work, thread_count_);
    run_count_ = (matrices.size() + run_ - 1) / run_;
    finished_ = std::make_unique<std::atomic<bool>[]>(run_count_);
  }

  void run(const HandOver& ready, const std::function<void()>& waiting) {
    std::vector<std::thread> helpers = start_helpers();
    try {
      hand_over(ready, waiting);
    } catch (...) {
      failed_.store(true);
      for (std::thread& helper : helpers) helper.join();
      throw;
    }
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  std::vector<std::thread> start_helpers() {
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(thread_count_ - 1));
    for (int t = 1; t < thread_count_; t++) {
      try {
        helpers.emplace_back([this] { take_runs(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those started share the work
      }
    }
    return helpers;
  }

  void solve_run(std::size_t run) {
    const std::size_t first = run * run_;
    const std::size_t last = std::min(first + run_, matrices_.size());
    for (std::size_t k = first; k < last; k++) {
      if (stop_ != nullptr && stop_->load()) throw Stopped();
      solve_one_(k);
    }
    finished_[run].store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_one();
  }

  // Takes one run not yet taken and solves it; false when none is left or
  // the batch has failed. An exception is kept for the caller.
  bool take_run() {
    std::size_t run = 0;
    if (failed_.load() || (run = next_.fetch_add(1)) >= run_count_) return false;
    try {
      solve_run(run);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true);
      changed_.notify_one();
      return false;
    }
    return true;
  }

  void take_runs() {
    while (take_run()) {
    }
  }

  // The caller's part: each run to ready in order, solving runs itself
  // while the next one is not finished, else waiting for it.
  void hand_over(const HandOver& ready, const std::function<void()>& waiting) {
    auto polled = std::chrono::steady_clock::now();
    for (std::size_t run = 0; run < run_count_;) {
      // waiting() every slice, however often runs finish.
      if (const auto now = std::chrono::steady_clock::now(); now - polled >= WAIT_SLICE) {
        polled = now;
        waiting();
      }
      if (finished_[run].load(std::memory_order_acquire)) {
        const std::size_t first = run * run_;
        const std::size_t last = std::min(first + run_, matrices_.size());
        ready(first, last);
        run++;
        continue;
      }
      if (take_run()) continue;
      if (failed_.load()) break;
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_for(lock, WAIT_SLICE, [&] {
        return failed_.load() || finished_[run].load(std::memory_order_acquire);
      });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  std::span<const CostsView> matrices_;
  const std::atomic<bool>* stop_;
  const SolveOne& solve_one_;  // writes matrix k's slot, and nothing else
  int thread_count_ = 1;
  std::size_t run_ = MIN_RUN;  // matrices of a run; run r is [r * run_, (r + 1) * run_)
  std::size_t run_count_ = 0;
  std::unique_ptr<std::atomic<bool>[]> finished_;  // run r solved, its slots final
  std::atomic<std::size_t> next_{0};               // the first run not yet taken
  std::atomic<bool> failed_{false};                // some run threw, or the caller did
  std::exception_ptr failure_;                     // the first run's exception; under mutex_
  std::mutex mutex_;
  std::condition_variable changed_;  // a run finished or failed
};

}  // namespace

void linear_sum_assignment(std::span<const CostsView> matrices, bool maximize, int threads,
                           const BatchReady& ready, const std::function<void()>& waiting,
                           const std::atomic<bool>* stop) {
  std::vector<LinearAssignment> results(matrices.size());  // slot k: matrix k's, written once
  const BatchPipeline::SolveOne solve_one = [&](std::size_t k) {
    const CostsView& view = matrices[k];
    results[k] = linear_sum_assignment(view.costs, view.rows, view.columns, maximize, stop);
  };
  BatchPipeline pipeline(matrices, threads, stop, solve_one);
  pipeline.run([&](std::size_t first, std::size_t last) {
    ready(first, std::span<LinearAssignment>(results.data() + first, last - first));
  }, waiting);
}

void linear_sum_assignment(std::span<const CostsView> matrices, bool maximize, int threads,
                           std::span<const PairsOut> out, const BatchStatusReady& ready,
                           const std::function<void()>& waiting, const std::atomic<bool>* stop) {
  std::vector<AssignmentStatus> statuses(matrices.size());  // slot k: matrix k's, written once
  const BatchPipeline::SolveOne solve_one = [&](std::size_t k) {
    const CostsView& view = matrices[k];
    statuses[k] = linear_sum_assignment(view.costs, view.rows, view.columns, maximize, out[k], stop);
  };
  BatchPipeline pipeline(matrices, threads, stop, solve_one);
  pipeline.run([&](std::size_t first, std::size_t last) {
    ready(first, std::span<const AssignmentStatus>(statuses.data() + first, last - first));
  }, waiting);
}

std::vector<LinearAssignment> linear_sum_assignment(std::span<const CostsView> matrices,
                                                    bool maximize, int threads,
                                                    const std::atomic<bool>* stop) {
  std::vector<LinearAssignment> results(matrices.size());
  const BatchReady keep = [&](std::size_t first, std::span<LinearAssignment> solved) {
    std::move(solved.begin(), solved.end(), results.begin() + static_cast<std::ptrdiff_t>(first));
  };
  linear_sum_assignment(matrices, maximize, threads, keep, [] {}, stop);
  return results;
}

}  // namespace coopt
