// coopt::linear_sum_assignment over many matrices: the matrices dealt out
// to threads in fixed runs, each solved exactly as on its own.
//
// Each result has its own slot, written by whichever thread solved it and
// by nothing else, so no result depends on the thread count or on which
// thread took which run. Threads start only for a batch whose work repays
// them: about n^2 m steps per n x m matrix (n the smaller side), with at
// least WORK_PER_THREAD steps for every thread started.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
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
// Matrices claimed at once; small enough to share out the tail evenly.
constexpr std::size_t RUN = 8;

double work_of(const CostsView& view) {
  const double n = std::min(view.rows, view.columns);
  return n * static_cast<double>(view.rows) * static_cast<double>(view.columns);
}

int threads_for(std::span<const CostsView> matrices, int threads) {
  double work = 0.0;
  for (const CostsView& view : matrices) work += work_of(view);
  const int cores = threads > 0 ? threads : usable_cores();
  const double repaid = std::max(1.0, work / WORK_PER_THREAD);
  const std::size_t runs = (matrices.size() + RUN - 1) / RUN;
  return static_cast<int>(std::min<double>({static_cast<double>(cores), repaid,
                                            static_cast<double>(std::max<std::size_t>(runs, 1))}));
}

}  // namespace

std::vector<LinearAssignment> linear_sum_assignment(std::span<const CostsView> matrices,
                                                    bool maximize, int threads,
                                                    const std::atomic<bool>* stop) {
  std::vector<LinearAssignment> results(matrices.size());
  const auto solve_one = [&](std::size_t k) {
    if (stop != nullptr && stop->load()) throw Stopped();
    const CostsView& view = matrices[k];
    results[k] = linear_sum_assignment(view.costs, view.rows, view.columns, maximize, stop);
  };
  const int count = threads_for(matrices, threads);
  if (count <= 1) {
    for (std::size_t k = 0; k < matrices.size(); k++) solve_one(k);
    return results;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto take_runs = [&] {
    try {
      for (std::size_t first; !failed.load() && (first = next.fetch_add(RUN)) < matrices.size();) {
        const std::size_t last = std::min(first + RUN, matrices.size());
        for (std::size_t k = first; k < last; k++) solve_one(k);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; t++) {
    try {
      helpers.emplace_back(take_runs);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those started share the work
    }
  }
  take_runs();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  return results;
}

}  // namespace coopt
