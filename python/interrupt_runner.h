// How the module runs the engine: short work on the calling thread, long
// work in a worker thread that Ctrl-C can stop.
//
//   const Matrix<double> result = coopt_python::run_interruptible(
//       coopt_python::work_of(rows, columns, coopt_python::EXACT_STEP),
//       [&](const std::atomic<bool>* stop) {
//         return coopt::regrets(costs, alignment, reduced, 0, rows - 1, stop);
//       });
//
// Invariants:
//   - Work estimated at most SHORT_WORK steps (work_of) runs on the calling
//     thread and starts no thread: it ends in milliseconds, far within the
//     second a Ctrl-C may wait, and a thread's start and the wait for it
//     (some 50 microseconds) would cost more than most of it takes. The
//     GIL is released around it from GIL_FREE_WORK steps on, where other
//     Python threads gain more than the release and the reacquiring cost.
//   - Longer work runs without the GIL in a worker thread, while the caller
//     looks for signals every 50 ms. A signal whose handler raises (Ctrl-C:
//     KeyboardInterrupt) raises the stop flag; the worker then ends within
//     one phase of the engine, and the handler's exception is raised here.
//   - An exception of the work itself is rethrown to the caller, either way.
#ifndef COOPT_PYTHON_INTERRUPT_RUNNER_H
#define COOPT_PYTHON_INTERRUPT_RUNNER_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace coopt_python {

// The engine's steps for a solve of a matrix of rows x columns (n^2 m
// at most, n the smaller side), and a rough weight per step of the work
// done: a shortest-path solve in doubles or 32-bit integers 1, the Munkres
// steps 4, the exact arithmetic of the pairs, regrets and k best 64.
inline double work_of(long long rows, long long columns, double weight = 1.0) {
  const double smaller = static_cast<double>(rows < columns ? rows : columns);
  return weight * smaller * static_cast<double>(rows) * static_cast<double>(columns);
}
constexpr double MUNKRES_STEP = 4.0;
constexpr double EXACT_STEP = 64.0;

// 256^3 steps: a few milliseconds of the worst shortest-path solve of a
// 256 x 256 matrix, and as long of the exact work on a 64 x 64 one.
constexpr double SHORT_WORK = 16777216.0;
// From 16 x 16 x 16 steps on, a few microseconds of work or more.
constexpr double GIL_FREE_WORK = 4096.0;

template <class Work>
auto run_on_worker(Work& work) -> decltype(work(nullptr)) {
  namespace py = pybind11;
  using Result = decltype(work(nullptr));
  std::atomic<bool> stop{false};
  std::optional<Result> result;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished_signal;
  bool finished = false;

  std::thread worker([&] {
    try {
      result.emplace(work(&stop));
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    finished_signal.notify_one();
  });
  bool interrupted = false;
  for (;;) {
    bool done = false;
    {
      py::gil_scoped_release release;
      std::unique_lock<std::mutex> lock(mutex);
      done = finished_signal.wait_for(lock, std::chrono::milliseconds(50),
                                      [&finished] { return finished; });
    }
    if (done) break;
    // Handlers run in the main thread only: elsewhere this finds nothing.
    if (PyErr_CheckSignals() != 0) {
      interrupted = true;
      stop.store(true);
      break;
    }
  }
  {
    py::gil_scoped_release release;
    worker.join();
  }
  // The handler's exception is still pending in this thread.
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Runs work(stop) as above, by the estimate steps of its work (work_of).
template <class Work>
auto run_interruptible(double steps, Work work) -> decltype(work(nullptr)) {
  if (steps > SHORT_WORK) return run_on_worker(work);
  if (steps < GIL_FREE_WORK) return work(nullptr);
  pybind11::gil_scoped_release release;
  return work(nullptr);
}

}  // namespace coopt_python

#endif
