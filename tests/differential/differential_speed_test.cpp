// The production solve's speed paths against the literal model of the
// steps: deferred adjustments replayed per phase in column groups with a
// scalar tail, replays split over several threads (every phase, however
// small), offers that skip cells by a rounding bound, step 3's views from
// each row's listed least columns (rebuilt by the thread that replayed the
// row), the exact integer path (with its listed least columns, its columns
// offered first only where they hold a 0, the others to every row) and its
// hand-over to the cell-by-cell steps. Same alignment, reduced matrix equal
// bit for bit, same progress lines, whatever the thread count.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/literal_munkres.h"
#include "support/cost_kinds.h"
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

struct Case {
  std::string name;
  int rows;
  int columns;
  std::string kind;  // cost_kinds.h
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name << " " << c.rows << "x" << c.columns;
}

std::vector<Case> cases() {
  const int s = SCALE_DOWN;
  return {
      {"reals, square", 500 / s, 500 / s, "reals"},
      {"reals, groups with a tail", 300 / s, 317 / s, "reals"},
      {"reals with ties", 300 / s, 300 / s, "reals with seven ties"},
      {"wide reals", 20, 400, "reals"},
      {"wide reals, more rows", 150 / s, 2000 / s, "reals"},
      {"integers 0-99", 300 / s, 300 / s, "integers 0-99"},
      {"wide integers 0-99999", 40 / s, 500 / s, "integers 0-99999"},
      {"integers 0-99999", 200 / s, 200 / s, "integers 0-99999"},
      {"Machol-Wien i*j", 120 / s, 120 / s, "Machol-Wien i*j"},
      // Rows not a multiple of four leave a tail of rows.
      {"Machol-Wien, odd rows", 123 / s, 123 / s, "Machol-Wien i*j"},
      {"wide Machol-Wien", 41 / s, 300 / s, "Machol-Wien i*j"},
      {"Machol-Wien past 2^24", 62 / s, 62 / s, "Machol-Wien past 2^24"},
      {"signed zeros", 300 / s, 330 / s, "signed zeros and small reals"},
      {"wide signed zeros", 40, 400, "signed zeros and small reals"},
      {"mixed magnitudes", 300 / s, 300 / s, "mixed magnitudes"},
      {"integers handed over mid-phase", 120 / s, 120 / s, "integers near 2^50 in small steps"},
      {"near-ties", 300 / s, 300 / s, "near-ties"},
      {"equal reals", 30, 45, "equal reals"},
      {"wide integers 0-99", 200 / s, 260 / s, "integers 0-99"},
      {"integers 0-9", 240 / s, 240 / s, "integers 0-9"},
      {"rows past 2^50", 120 / s, 120 / s, "rows past 2^50"},
      {"wide rows past 2^50", 60, 240, "rows past 2^50"},
  };
}

Matrix<double> generate(const Case& c, unsigned seed) {
  std::mt19937_64 random(seed);
  return coopt::generate(cost_kind(c.kind), c.rows, c.columns, random);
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

Outcome run_production(const Matrix<double>& original, int threads) {
  Outcome out;
  out.reduced = original;
  std::ostringstream progress;
  Munkres production(&progress);
  production.set_threads(threads);
  if (threads > 1) {
    MunkresTestAccess::split_every_phase(production);
    MunkresTestAccess::keep_few_least_bases(production);
  }
  production.solve(out.alignment, out.reduced);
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
      const Outcome production = run_production(original, threads);
      ASSERT_EQ(production.alignment, model.alignment);
      ASSERT_TRUE(same_bits(production.reduced, model.reduced));
      ASSERT_EQ(production.progress, model.progress);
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

// The integer path's offers give the same steps whichever copy they read:
// 16-bit floors (then an exact copy), floats or doubles from the start.
TEST(SpeedPaths, IntegerOffersAgreeOnEveryCopy) {
  using Access = MunkresTestAccess;
  using Copy = Access::OfferCopy;
  for (const char* kind : {"integers 0-9", "integers 0-99", "integers 0-99999", "Machol-Wien i*j"}) {
    SCOPED_TRACE(kind);
    std::mt19937_64 random(31);
    const Matrix<double> original =
        coopt::generate(cost_kind(kind), 150 / SCALE_DOWN, 170 / SCALE_DOWN, random);
    const Outcome model = run_model(original);
    for (Copy copy : {Copy::as_shipped, Copy::floats, Copy::doubles}) {
      SCOPED_TRACE("copy " + std::to_string(static_cast<int>(copy)));
      Munkres production;
      Access::load(production, original);
      ASSERT_EQ(Access::solve_integer(production, copy), Access::IntegerOutcome::solved);
      ASSERT_EQ(Access::star_in_row(production), model.alignment);
      ASSERT_TRUE(same_bits(Access::cost(production), model.reduced));
    }
  }
}

// A solver object is reused: the deferral's state of one solve must not
// leak into the next (another shape, then real after integer costs).
TEST(SpeedPaths, OneObjectSolvesSeveralMatrices) {
  const std::vector<Case> all = cases();
  Munkres production;
  for (int pick : {0, 5, 3, 1, 12}) {
    const Case& c = all[pick];
    SCOPED_TRACE(c.name);
    const Matrix<double> original = generate(c, 99);
    const Outcome model = run_model(original);
    Outcome out;
    out.reduced = original;
    production.solve(out.alignment, out.reduced);
    ASSERT_EQ(out.alignment, model.alignment);
    ASSERT_TRUE(same_bits(out.reduced, model.reduced));
  }
}

}  // namespace
