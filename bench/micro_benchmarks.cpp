// In-process timings of the four pieces: reading and writing matrix text
// (against the standard streams doing the same), solving, enumerating; and
// the min-plus kernels of the regrets.
#include <benchmark/benchmark.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "formats.h"
#include "fast_solve.h"
#include "fixed_format.h"
#include "min_plus.h"
#include "munkres.h"

using namespace coopt;

namespace {

// kModified: the reduced costs that talquin --fast writes for real costs
// (and vornish reads back), as 11-decimal text.
enum Kind { kIntegers = 0, kReals = 1, kModified = 2 };

// Draws from a generator seeded afresh on each call, so the same n, kind and seed give the same
// matrix wherever it is called. Kinds arrive as plain ints because they come from benchmark
// arguments.
Matrix<double> generate(int n, int kind, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Matrix<double> m;
  m.resize(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      m.m_matrix[i][j] = kind == kIntegers ? static_cast<double>(random() % 100000) : unit(random);
  // Only kIntegers is tested above, so kModified starts from the same reals as kReals. The solve
  // then replaces them in place with reduced costs; its alignment is dropped.
  if (kind == kModified) {
    std::vector<int> alignment;
    fast_solve(alignment, m);
  }
  return m;
}

// The seed is fixed at 1, so both read benchmarks parse identical bytes for a given size and kind.
std::string matrix_text(int n, int kind) {
  Matrix<double> m = generate(n, kind, 1);
  std::ostringstream text;
  text << n << ' ' << n << '\n';
  if (kind == kModified) {
    text << std::fixed << std::setprecision(11);
  } else {
    // Without std::fixed this precision counts significant digits, so integer costs still print
    // plainly, as 99999.
    text << std::setprecision(17);
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) text << m.m_matrix[i][j] << ' ';
    text << '\n';
  }
  return text.str();
}

void BM_ReadMatrix(benchmark::State& state) {
  const std::string text = matrix_text(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // Scanner and matrix are made anew on each pass: parsing uses up the scanner, and the matrix's
    // allocation belongs to the measured cost.
    NumberScanner in{std::string_view(text)};
    Matrix<double> m;
    benchmark::DoNotOptimize(parse_paired_cost_matrix(in, m));
  }
  // Throughput counts input text bytes, not the bytes of the doubles, so it compares directly with
  // the stream version below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadMatrixWithStream(benchmark::State& state) {
  const std::string text = matrix_text(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // The stream copies the text when built, and that copy is timed too.
    std::istringstream in(text);
    int rows = 0, columns = 0;
    in >> rows >> columns;
    Matrix<double> m;
    m.resize(rows, columns);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) in >> m.m_matrix[i][j];
    benchmark::DoNotOptimize(m.m_matrix);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FormatMatrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Matrix<double> m = generate(n, static_cast<int>(state.range(1)), 2);
  std::string line;
  // Room for the longest fixed double: a sign, 309 integer digits, a point and 11 decimals make
  // 322 characters.
  char digits[400];
  for (auto _ : state) {
    std::size_t total = 0;
    for (int i = 0; i < n; i++) {
      line.clear();
      for (int j = 0; j < n; j++) {
        // The formatting call finishes before append runs, so digits is already filled when it is
        // copied.
        line.append(digits, format_fixed11(digits, m.m_matrix[i][j]));
        line.push_back(' ');
      }
      total += line.size();
    }
    // Uses the summed lengths so that the formatting can't be discarded as unused work.
    benchmark::DoNotOptimize(total);
  }
}

void BM_FormatMatrixWithStream(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Matrix<double> m = generate(n, static_cast<int>(state.range(1)), 2);
  for (auto _ : state) {
    // Gathers the whole matrix's text in one growing buffer, where BM_FormatMatrix reuses a single
    // line.
    std::ostringstream out;
    out << std::fixed << std::setprecision(11);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) out << m.m_matrix[i][j] << ' ';
      out << '\n';
    }
    benchmark::DoNotOptimize(out.str().size());
  }
}

void BM_Solve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Matrix<double> costs = generate(n, static_cast<int>(state.range(1)), 3);
  for (auto _ : state) {
    // The solve overwrites its matrix, so each pass needs a new copy of the costs, made while the
    // clock is stopped. The locals are destroyed after timing resumes, so that small cost is
    // counted.
    state.PauseTiming();
    Matrix<double> m(costs);
    std::vector<int> alignment;
    Munkres munkres;
    state.ResumeTiming();
    munkres.solve(alignment, m);
    benchmark::DoNotOptimize(alignment.data());
  }
}

void BM_Enumerate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Matrix<double> original = generate(n, static_cast<int>(state.range(1)), 4);
  // Solving works on a copy because the enumeration needs both the untouched costs and the reduced
  // ones. This is done once, outside the timed loop.
  Matrix<double> modified(original);
  std::vector<int> alignment;
  Munkres solver;
  solver.solve(alignment, modified);
  for (auto _ : state) {
    // The row range includes both ends, so 0 to n - 1 covers all rows.
    const std::vector<std::set<int>> pairs = optimal_pairs(original, alignment, modified, 0, n - 1);
    benchmark::DoNotOptimize(pairs.data());
  }
}

// Arguments: matrix size, then 0 for integer costs, 1 for real ones (17
// significant digits when read), 2 for reduced real costs (11 decimals).
void every_text_kind(benchmark::internal::Benchmark* b) {
  b->Args({1000, kIntegers})->Args({1000, kReals})->Args({1000, kModified})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReadMatrix)->Apply(every_text_kind);
BENCHMARK(BM_ReadMatrixWithStream)->Apply(every_text_kind);
BENCHMARK(BM_FormatMatrix)->Apply(every_text_kind);
BENCHMARK(BM_FormatMatrixWithStream)->Apply(every_text_kind);
BENCHMARK(BM_Solve)->Args({500, kIntegers})->Args({1000, kIntegers})->Args({500, kReals})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enumerate)->Args({500, kIntegers})->Args({1000, kIntegers})->Args({200, kReals})->Unit(benchmark::kMillisecond);

}  // namespace

// The min-plus kernels of the regrets' all-pairs pass on cached tiles
// (three 128 x 128 blocks, as the blocked pass holds them): items are
// element updates (one add and one min each), per kernel set the processor
// runs (arg: its index in min_plus_kernels(); 0 plain) and cell type
// (exact 64-, 32- and 16-bit integers, rounded doubles).
namespace {

// A block of 64-bit cells takes 128 x 128 x 8 bytes = 128 KiB, so the three take 384 KiB; with
// 16-bit cells they take 96 KiB.
constexpr int TILE_BLOCK = 128;

template <class V>
void BM_MinPlusKernel(benchmark::State& state) {
  const auto kernels = coopt::min_plus_kernels();
  const std::size_t which = static_cast<std::size_t>(state.range(0));
  // Must return before kernels[which] is read, since the registered index 1 may lie past the end.
  if (which >= kernels.size()) {
    state.SkipWithError("this processor lacks the kernel set");
    return;
  }
  coopt::MinPlusKernelOf<V> kernel = nullptr;
  // Discarded branches aren't instantiated, so the kernel pointers of other cell types never meet
  // an assignment of the wrong type. A V outside these four would leave kernel null.
  if constexpr (std::is_same_v<V, std::int64_t>) kernel = kernels[which].exact;
  if constexpr (std::is_same_v<V, std::int32_t>) kernel = kernels[which].narrow;
  if constexpr (std::is_same_v<V, std::int16_t>) kernel = kernels[which].small;
  if constexpr (std::is_same_v<V, double>) kernel = kernels[which].rounded;
  const std::size_t cells = static_cast<std::size_t>(TILE_BLOCK) * TILE_BLOCK;
  std::vector<V> a(cells), b(cells), c(cells);
  std::mt19937_64 random(3);
  // Values within every cell type's cap.
  const std::uint64_t spread = std::is_same_v<V, std::int16_t> ? coopt::SMALL_DISTANCE_CAP + 1 : 1000000;
  // The remainder keeps values in 0 to spread - 1, so 16-bit cells reach SMALL_DISTANCE_CAP at
  // most.
  for (std::size_t k = 0; k < cells; k++) {
    a[k] = static_cast<V>(random() % spread);
    b[k] = static_cast<V>(random() % spread);
    c[k] = static_cast<V>(random() % spread);
  }
  for (auto _ : state) {
    // c is not reset between passes. With a and b fixed, its minima settle after the first call,
    // while later calls still do the same number of updates.
    kernel(c.data(), TILE_BLOCK, a.data(), TILE_BLOCK, b.data(), TILE_BLOCK, TILE_BLOCK, TILE_BLOCK, TILE_BLOCK);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetLabel(kernels[which].name);
  // One call makes 128 x 128 x 128 = 2,097,152 element updates.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells) * TILE_BLOCK);
}
BENCHMARK(BM_MinPlusKernel<std::int64_t>)->Arg(0)->Arg(1);
BENCHMARK(BM_MinPlusKernel<std::int32_t>)->Arg(0)->Arg(1);
BENCHMARK(BM_MinPlusKernel<std::int16_t>)->Arg(0)->Arg(1);
BENCHMARK(BM_MinPlusKernel<double>)->Arg(0)->Arg(1);

}  // namespace
