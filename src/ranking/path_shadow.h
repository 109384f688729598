// Doubles that shadow the exact values of a part's path search
// (part_paths.h) on 128-bit costs, so that a row's offers to every column
// run in vector lanes; what the shadows cannot settle is settled exactly,
// and the search takes the path it takes without them.
//
// Error bound. Conversions round to nearest: |fl(x) - x| <= u |x|, u =
// 2^-53. An offer's distance h = c - v + o (a cost, a dual and the exact
// offset of the row offering; Z offers o - v, as if c were 0) is shadowed
// by hd = fl(fl(c~ - v~) + o~), c~, v~, o~ the converted values; with
// S = |c| + |v| + |o|,
//   |hd - h| <= u (|c| + |v|) + u (1 + u)(|c| + |v|) + u |o| + u (1 + u)^2 S
//            <= 3.01 u S.
// margin() is E = 8 u S_max, S_max the sum of the greatest |c~| of the rows
// read, the greatest |v~| and the greatest |o~| of the search so far (each
// within a factor 1 + u of the exact one, the sum within 1 + 2u of its
// value: 8 u covers it). E only grows during a search, and a column's
// shadow is the hd of the offer that set its exact distance, so it lies
// within E of that distance. Hence:
//   - hd < dd - 2E: the offer lowers the distance (h < d);
//   - hd > dd + 2E: it does not (h > d);
//   - every column of the least exact distance has dd <= least dd + 2E;
// and only the offers between, and the columns within 2E of the least,
// are decided on the exact values.
// 128-bit costs stay below 2^127 (exact_costs.h), far inside the doubles'
// range. 64-bit integers are not shadowed (their arithmetic is as fast as
// the doubles'), nor the wide integers (rarely met).
#ifndef COOPT_PATH_SHADOW_H
#define COOPT_PATH_SHADOW_H

#include <cstddef>
#include <limits>
#include <vector>

namespace coopt {

// The passes over every column (n of them), a vector at a time where the
// processor allows; the same results either way.
//
// Closed columns' shadows are NaN (finished, forced, or forbidden to the
// row offering), which every comparison leaves out; unreached ones +inf.
// offer_lanes: where hd = (cd[j] - vd[j]) + od < dd[j] - band, dd[j] = hd
// and pred[j] = from; returns whether some open column is undecided
// (hd within band of dd[j]). least, when given, is lowered to the least
// open dd[j] after the pass (the search's next pick needs no pass of its
// own).
bool offer_lanes(const double* cd, const double* vd, double* dd, double* pred, int n, double od,
                 double band, double from, double* least = nullptr);
// offer_lanes (no least), and in the same pass leaving[j] = hd + mask[j]
// (mask 0, or NaN where closed) with *least lowered to their least: a
// bound scan's row offers to every column's entering list and forms its
// own leaving shadows from the same hd.
bool offer_leave_lanes(const double* cd, const double* vd, double* dd, double* pred, int n,
                       double od, double band, double from, const double* mask, double* leaving,
                       double* least);
// The least shadow of the open columns (+inf when none is reached).
double least_lane(const double* dd, int n);
// The columns whose shadow is at most ceiling, ascending, into out (room
// for n); returns how many.
int all_within(const double* dd, int n, double ceiling, int* out);
// The greatest |x[j]| (0 for none; no NaN among them): four running maxima,
// since one would wait on the latency of each max in turn.
double greatest_magnitude(const double* x, int n);
// The plain loops alone (what the three run without AVX2), for tests.
bool offer_lanes_plain(const double* cd, const double* vd, double* dd, double* pred, int n,
                       double od, double band, double from, double* least = nullptr);
bool offer_leave_lanes_plain(const double* cd, const double* vd, double* dd, double* pred, int n,
                             double od, double band, double from, const double* mask,
                             double* leaving, double* least);
double least_lane_plain(const double* dd, int n);
int all_within_plain(const double* dd, int n, double ceiling, int* out);

class PathShadow {
 public:
  static constexpr double UNREACHED = std::numeric_limits<double>::infinity();
  static constexpr double CLOSED = std::numeric_limits<double>::quiet_NaN();

  // The costs' shadows are made a row at a time, when a search first reads
  // the row (the searches of a small k read few rows of a large matrix).
  void reset(const __int128* costs, int rows, int columns);

  // A search begins from duals v: their shadows (kept while name, >= 0,
  // stays the same), and E from them and the rows read so far.
  void start(const __int128* v, long long name);

  // Row i's cost shadows (null: Z's row of zeros); E widened to cover
  // the row and the offset o~ of its offers.
  const double* row(int i, double offset);

  // Column j's cost shadows, every row's in turn, and the greatest |c~|
  // among them: the same doubles as the rows', kept by column for the
  // bounds' scans down one column (made when first asked for, as rows
  // are). Leaves E as it is: the caller forms its own from them.
  const double* column(int j);
  double column_greatest(int j) const { return column_greatest_[j]; }

  double margin() const { return margin_; }
  double* distances() { return d_.data(); }
  double* predecessors() { return pred_.data(); }
  const double* predecessors() const { return pred_.data(); }
  const double* duals() const { return v_.data(); }

 private:
  void widen(double c_max, double o);

  const __int128* c_ = nullptr;
  std::size_t columns_ = 0;
  std::vector<double> cd_;
  std::vector<char> row_made_;
  std::vector<double> row_greatest_;
  std::size_t rows_ = 0;
  std::vector<double> by_column_;  // column j's at j * rows_, once made
  std::vector<char> column_made_;
  std::vector<double> column_greatest_;
  std::vector<double> zeros_;  // Z's costs
  std::vector<double> d_;      // per column: the shadow distance
  std::vector<double> pred_;   // per column: the row that set it, as a double
  std::vector<double> v_;           // nearest_double of each of v_exact_
  std::vector<__int128> v_exact_;   // the duals v_ was last converted from
  std::vector<int> changed_;        // start's list of the columns to convert
  long long v_name_ = -1;
  double c_max_ = 0.0;  // of the rows read so far
  double v_max_ = 0.0;
  double o_max_ = 0.0;
  double margin_ = 0.0;
};

}  // namespace coopt

#endif
