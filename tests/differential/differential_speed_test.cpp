// The solve's fast paths against the literal model of the steps: deferred
// adjustments replayed per phase in column groups with a scalar tail,
// replays split over several threads (every phase, however small), offers
// that skip cells by a rounding bound, step 3's views from each row's
// listed least columns (rebuilt by the thread that replayed the row), the exact
// integer path (with its listed least columns, its columns offered first
// only where they hold a 0, the others to every row) and its hand-over to
// the cell-by-cell steps. Same alignment, reduced matrix
// equal bit for bit, same progress lines, whatever the thread count.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/literal_munkres.h"
#include "support/munkres_test_access.h"
#include "support/same_bits.h"
#include "munkres.h"

namespace {

using namespace coopt;

// Sanitizers slow the model down tenfold: the same cases, smaller.
#ifdef COOPT_SANITIZED_BUILD
constexpr int SCALE_DOWN = 2;
#else
constexpr int SCALE_DOWN = 1;
#endif

using Cost = std::function<double(std::mt19937_64&, int, int)>;

struct Case {
  std::string name;
  int rows;
  int columns;
  Cost cost;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name << " " << c.rows << "x" << c.columns;
}

double uniform(std::mt19937_64& r) { return std::uniform_real_distribution<double>(0, 1)(r); }

std::vector<Case> cases() {
  const int s = SCALE_DOWN;
  const Cost reals = [](std::mt19937_64& r, int, int) { return uniform(r); };
  const Cost real_ties = [](std::mt19937_64& r, int, int) { return double(r() % 7) * 0.1 + 0.05; };
  const Cost int100 = [](std::mt19937_64& r, int, int) { return double(r() % 100); };
  const Cost int100000 = [](std::mt19937_64& r, int, int) { return double(r() % 100000); };
  // About as many zeros per column as the integer path lists: some columns
  // are offered only where they hold a 0, the others to every row.
  const Cost int10 = [](std::mt19937_64& r, int, int) { return double(r() % 10); };
  // Every fifth row is cheap in three columns only and 2^51 dearer in the
  // others: the adjustments that place those rows pass 2^50 after phases of
  // small ones, and the integer path hands over with columns still waiting
  // to be offered to every row.
  const Cost heavy_rows = [](std::mt19937_64& r, int i, int j) {
    if (i % 5 != 0) return double(r() % 100);
    return j < 3 ? -1125899906842624.0 : 1125899906842624.0 - double(r() % 4);
  };
  const Cost machol_wien = [](std::mt19937_64&, int i, int j) { return double(i + 1) * double(j + 1); };
  // Reduced costs past 2^24: the offers read the columns as doubles.
  const Cost machol_wien_large = [](std::mt19937_64&, int i, int j) {
    return double(i + 1) * double(j + 1) * 1048576.0;
  };
  // Mostly signed zeros: x + (-0.0) and x - (+0.0) must leave them alone.
  const Cost signed_zeros = [](std::mt19937_64& r, int, int) {
    const auto k = r() % 6;
    return k < 2 ? -0.0 : k < 4 ? 0.0 : uniform(r) * 1e-3;
  };
  // Magnitudes far apart: the offers' rounding bound is wide for the
  // small values.
  const Cost mixed = [](std::mt19937_64& r, int, int) {
    const double scales[] = {1e-9, 1e-3, 1.0, 1e3, 1e9};
    return uniform(r) * scales[r() % 5];
  };
  // Costs near 2^50: adjustments add up past the exact range and the
  // integer path hands its state over mid-phase.
  const Cost hand_over = [](std::mt19937_64& r, int, int) {
    return double(r() % 4) * 281474976710656.0 + double(r() % 3);
  };
  // One row per adjustment-heavy phase: a few values with a fractional part
  // make the costs real, the rest are near-ties.
  const Cost near_ties = [](std::mt19937_64& r, int, int) {
    return 1.0 + double(r() % 3) * 1e-15 + (r() % 50 == 0 ? 0.3 : 0.0);
  };
  return {
      {"reals, square", 500 / s, 500 / s, reals},
      {"reals, groups with a tail", 300 / s, 317 / s, reals},
      {"reals with ties", 300 / s, 300 / s, real_ties},
      {"wide reals", 20, 400, reals},
      {"wide reals, more rows", 150 / s, 2000 / s, reals},
      {"integers 0-99", 300 / s, 300 / s, int100},
      {"wide integers 0-99999", 40 / s, 500 / s, int100000},
      {"integers 0-99999", 200 / s, 200 / s, int100000},
      {"Machol-Wien i*j", 120 / s, 120 / s, machol_wien},
      // Every uncovered row gains at every offer and every prime needs an
      // adjustment; rows not a multiple of four leave a tail of rows.
      {"Machol-Wien, odd rows", 123 / s, 123 / s, machol_wien},
      {"wide Machol-Wien", 41 / s, 300 / s, machol_wien},
      {"Machol-Wien past 2^24", 62 / s, 62 / s, machol_wien_large},
      {"signed zeros", 300 / s, 330 / s, signed_zeros},
      {"wide signed zeros", 40, 400, signed_zeros},
      {"mixed magnitudes", 300 / s, 300 / s, mixed},
      {"integers handed over mid-phase", 120 / s, 120 / s, hand_over},
      {"near-ties", 300 / s, 300 / s, near_ties},
      // One value everywhere: the offers' copy in steps has a range of 0.
      {"equal reals", 30, 45, [](std::mt19937_64&, int, int) { return 0.25; }},
      {"wide integers 0-99", 200 / s, 260 / s, int100},
      {"integers 0-9", 240 / s, 240 / s, int10},
      {"rows past 2^50", 120 / s, 120 / s, heavy_rows},
      {"wide rows past 2^50", 60, 240, heavy_rows},
  };
}

Matrix<double> generate(const Case& c, unsigned seed) {
  std::mt19937_64 random(seed);
  Matrix<double> m;
  m.resize(c.rows, c.columns);
  for (int i = 0; i < c.rows; i++)
    for (int j = 0; j < c.columns; j++) m(i, j) = c.cost(random, i, j);
  return m;
}

struct Outcome {
  std::vector<int> alignment;
  Matrix<double> reduced;
  std::string progress;
};

Outcome run_model(const Matrix<double>& original) {
  Outcome out;
  out.reduced = original;
  std::ostringstream progress;
  LiteralMunkres model(&progress);
  model.solve(out.alignment, out.reduced);
  out.progress = progress.str();
  return out;
}

Outcome run_fast(const Matrix<double>& original, int threads) {
  Outcome out;
  out.reduced = original;
  std::ostringstream progress;
  Munkres fast(&progress);
  fast.set_threads(threads);
  if (threads > 1) {
    MunkresTestAccess::split_every_phase(fast);
    MunkresTestAccess::keep_few_least_bases(fast);
  }
  fast.solve(out.alignment, out.reduced);
  out.progress = progress.str();
  return out;
}

class SpeedPaths : public testing::TestWithParam<Case> {};

TEST_P(SpeedPaths, EqualTheLiteralStepsOnEveryThreadCount) {
  const Case& c = GetParam();
  for (unsigned seed : {11u, 12u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Matrix<double> original = generate(c, seed);
    const Outcome model = run_model(original);
    // Four threads on two cores too: the rows are handed out as they come.
    // One thread runs as shipped; more split every phase and offer through
    // a few least bases per column.
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Outcome fast = run_fast(original, threads);
      ASSERT_EQ(fast.alignment, model.alignment);
      ASSERT_TRUE(same_bits(fast.reduced, model.reduced));
      ASSERT_EQ(fast.progress, model.progress);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpeedPaths, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// The offers through a column's least bases and through the whole column
// leave every uncovered row's view the same, bit for bit, after every step.
// (The final matrices alone would not show a bound left too high: it only
// matters when a tie forms later.)
TEST(SpeedPaths, BothWaysOfOfferingLeaveTheSameViews) {
  using Access = MunkresTestAccess;
  const std::vector<Case> all = cases();
  for (const Case& c : all) {
    if (c.name != "reals, square" && c.name != "reals with ties" && c.name != "mixed magnitudes" &&
        c.name != "near-ties" && c.name != "wide reals, more rows") {
      continue;
    }
    SCOPED_TRACE(c.name);
    const Matrix<double> original = generate(c, 5);
    Munkres whole;
    Munkres least;
    Access::keep_few_least_bases(least);
    Munkres* both[] = {&whole, &least};
    Access::Next next[2];
    for (int k = 0; k < 2; k++) {
      Access::load(*both[k], original);
      next[k] = Access::step12(*both[k]);
      Access::begin_deferred(*both[k]);
    }
    for (int step = 0; next[0] != Access::Next::done; step++) {
      for (int k = 0; k < 2; k++) {
        switch (next[k]) {
          case Access::Next::step3: next[k] = Access::step3(*both[k]); break;
          case Access::Next::step4: next[k] = Access::step4(*both[k]); break;
          case Access::Next::step5: next[k] = Access::step5(*both[k]); break;
          default: FAIL() << "step " << step << " ends the solve";
        }
      }
      ASSERT_EQ(next[0], next[1]) << "step " << step;
      if (next[0] == Access::Next::done) break;
      for (int i = 0; i < original.m_rows; i++) {
        if (Access::row_covered(whole)[i]) continue;
        ASSERT_TRUE(same_bits(Access::view(whole, i), Access::view(least, i)))
            << "row " << i << " after step " << step;
      }
    }
  }
}

// A solver object is reused: the deferral's state of one solve must not
// leak into the next (another shape, then real after integer costs).
TEST(SpeedPaths, OneObjectSolvesSeveralMatrices) {
  const std::vector<Case> all = cases();
  Munkres fast;
  for (int pick : {0, 5, 3, 1, 12}) {
    const Case& c = all[pick];
    SCOPED_TRACE(c.name);
    const Matrix<double> original = generate(c, 99);
    const Outcome model = run_model(original);
    Outcome out;
    out.reduced = original;
    fast.solve(out.alignment, out.reduced);
    ASSERT_EQ(out.alignment, model.alignment);
    ASSERT_TRUE(same_bits(out.reduced, model.reduced));
  }
}

}  // namespace
