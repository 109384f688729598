// best_timer <n>|<rows>x<columns> <k> reals|ties [plain|unordered|eager|scratch|shadowed|exact] [repeat]
// Times the k best assignments of an n x n (or rows x columns) matrix made
// here (seed fixed):
// reals uniform in [0, 1) at full precision, or ties, integers 0-99. The
// costs are scaled as the library scales them (reals need 128 bits from
// about 250 rows); the search alone is timed, median of repeat runs
// (default 3). A fourth argument turns one refinement off to measure it:
// scratch (no dual inheritance), unordered (rows in ascending order),
// eager (every child solved when created); or sets where the shadows start:
// shadowed (at every width), exact (at none). Prints one line:
//   n k kind variant seconds ms_per_assignment paths_per_assignment
//   columns_per_path parts_solved parts_sent_back peak_parts held_kb
//   peak_rss_kb width
// held_kb is the peak resident memory less the resident memory before the
// search (the matrix and its scaled copy), in KiB. Run by
// bench/best_bench.sh (bench preset).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "best_assignments.h"
#include "exact_costs.h"
#include "matrix.h"

namespace {

// A line "<key> <n> kB" of /proc/self/status, in KiB.
long status_kb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  }
  return 0;
}

long resident_kb() { return status_kb("VmRSS:"); }

// The high-water mark of this process's own memory (getrusage's maxrss
// would count a parent's resident memory from before the exec).
long peak_kb() { return status_kb("VmHWM:"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: best_timer <n>|<rows>x<columns> <k> reals|ties "
                 "[plain|unordered|eager|scratch|shadowed|exact] [repeat]\n");
    return 1;
  }
  const std::string shape = argv[1];
  const std::size_t by = shape.find('x');
  const int n = std::stoi(shape);
  const int columns = by == std::string::npos ? n : std::stoi(shape.substr(by + 1));
  const std::size_t k = std::stoul(argv[2]);
  const bool ties = std::strcmp(argv[3], "ties") == 0;
  const std::string variant = argc > 4 ? argv[4] : "plain";
  const int repeat = argc > 5 ? std::stoi(argv[5]) : 3;
  coopt::BestTuning tuning;
  tuning.inherit_duals = variant != "scratch";
  tuning.order_partition = variant != "unordered";
  tuning.lazy = variant != "eager";
  if (variant == "shadowed") tuning.shadowed_from_columns = 0;
  if (variant == "exact") tuning.shadowed_from_columns = columns + 1;

  std::mt19937_64 random(20240 + n);
  std::uniform_real_distribution<double> real(0.0, 1.0);
  std::uniform_int_distribution<int> integer(0, 99);
  coopt::Matrix<double> m;
  m.resize(n, columns);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < columns; j++) m(i, j) = ties ? integer(random) : real(random);
  const std::optional<coopt::ScaledCosts> scaled = coopt::scale_to_integers(m);
  if (!scaled) return 1;
  m = coopt::Matrix<double>();
  const long before = resident_kb();

  std::vector<double> times;
  coopt::ScaledBest best;
  for (int run = 0; run < repeat; run++) {
    const auto start = std::chrono::steady_clock::now();
    best = coopt::best_scaled_assignments(*scaled, k, std::nullopt, nullptr, tuning);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  const double seconds = times[times.size() / 2];
  const double found = static_cast<double>(best.alignments.size());
  const coopt::BestStats& s = best.stats;
  std::printf("%s %zu %s %s %.6f %.4f %.2f %.1f %lld %lld %zu %ld %ld %s\n", shape.c_str(), k,
              argv[3],
              variant.c_str(), seconds, 1000.0 * seconds / found,
              static_cast<double>(s.paths) / std::max(1.0, found - 1),
              static_cast<double>(s.columns_finished) / std::max(1.0, static_cast<double>(s.paths)),
              s.parts_solved, s.parts_sent_back, s.peak_parts_held, peak_kb() - before, peak_kb(),
              scaled->width == coopt::Width::int64 ? "int64" : "int128");
  return 0;
}
