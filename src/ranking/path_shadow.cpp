// The plain loops state each pass; the AVX2 forms do the same four columns
// at a time (the same operations on each, so the same doubles). A NaN
// shadow fails every comparison in both, and the minimum keeps the running
// value when the shadow is NaN (minpd returns its second operand then).
#include "path_shadow.h"

#include <algorithm>
#include <cmath>

#include "cpu_features.h"
#include "nearest_double.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Guards both the AVX2 forms and the branches that call them; the forms rely on GNU target
// attributes and __builtin_ctz, so other compilers and processors build the plain loops alone.
#define COOPT_SHADOW_AVX2 1
#endif

namespace coopt {
namespace {

// With dd[j] = 10 and band = 0.5, an offer of 9.4 is taken, 9.5 and 10.5 are reported undecided,
// and 10.6 is passed over. An undecided column keeps its distance and predecessor, so settling it
// is left to the caller. An unreached column, at infinity, takes any finite offer outright.
bool offer_plain(const double* cd, const double* vd, double* dd, double* pred, int n, double od,
                 double band, double from, double* least) {
  bool undecided = false;
  // A given least is a starting value that is only lowered, which lets a vector pass hand its
  // running minimum on to this loop for the last columns.
  double low = least != nullptr ? *least : PathShadow::UNREACHED;
  for (int j = 0; j < n; j++) {
    const double hd = (cd[j] - vd[j]) + od;
    if (hd < dd[j] - band) {
      dd[j] = hd;
      pred[j] = from;
    } else if (hd <= dd[j] + band) {
      undecided = true;
    }
    // Read after the possible store above, so the minimum counts the distance just set and not the
    // one it replaced.
    if (dd[j] < low) low = dd[j];
  }
  if (least != nullptr) *least = low;
  return undecided;
}

bool offer_leave_plain(const double* cd, const double* vd, double* dd, double* pred, int n,
                       double od, double band, double from, const double* mask, double* leaving,
                       double* least) {
  double low = *least;
  for (int j = 0; j < n; j++) {
    // The mask is added last, so the sum inside is bit for bit the hd that offer_plain forms again
    // below.
    const double leave = ((cd[j] - vd[j]) + od) + mask[j];
    leaving[j] = leave;
    if (leave < low) low = leave;
  }
  *least = low;
  // Passes no least: here *least belongs to the leaving shadows, and the distances in dd must not
  // lower it.
  return offer_plain(cd, vd, dd, pred, n, od, band, from, nullptr);
}

double least_plain(const double* dd, int n) {
  double least = PathShadow::UNREACHED;
  for (int j = 0; j < n; j++) {
    if (dd[j] < least) least = dd[j];
  }
  return least;
}

// Takes a starting column and a count already found, so it can either do the whole pass or finish
// one begun in vector blocks, appending after the entries already in out.
int within_plain(const double* dd, int n, int j, double ceiling, int* out, int count) {
  for (; j < n; j++) {
    if (dd[j] <= ceiling) out[count++] = j;
  }
  return count;
}

#ifdef COOPT_SHADOW_AVX2
// Four columns of a path's offers hd: a column whose offer undercuts its
// distance by more than band takes it, with from as its predecessor; one
// within band of it is marked in undecided. Returns the distances kept.
__attribute__((target("avx2"), always_inline)) inline __m256d offer_vector(__m256d hd, double* dd,
                                                                          double* pred, __m256d b,
                                                                          __m256d f,
                                                                          __m256d& undecided) {
  const __m256d d = _mm256_loadu_pd(dd);
  const __m256d lower = _mm256_cmp_pd(hd, _mm256_sub_pd(d, b), _CMP_LT_OQ);
  // An offer below d - b is also below d + b, so the columns just lowered are masked out; this is
  // the else of the plain loop's second test.
  const __m256d near = _mm256_andnot_pd(lower, _mm256_cmp_pd(hd, _mm256_add_pd(d, b), _CMP_LE_OQ));
  undecided = _mm256_or_pd(undecided, near);
  const __m256d kept = _mm256_blendv_pd(d, hd, lower);
  _mm256_storeu_pd(dd, kept);
  // All four predecessors are written back, the columns that were not lowered with the value just
  // loaded from them.
  _mm256_storeu_pd(pred, _mm256_blendv_pd(_mm256_loadu_pd(pred), f, lower));
  return kept;
}

__attribute__((target("avx2"))) bool offer_avx2(const double* cd, const double* vd, double* dd,
                                                double* pred, int n, double od, double band,
                                                double from, double* least) {
  const __m256d o = _mm256_set1_pd(od);
  const __m256d b = _mm256_set1_pd(band);
  const __m256d f = _mm256_set1_pd(from);
  __m256d undecided = _mm256_setzero_pd();
  __m256d low = _mm256_set1_pd(PathShadow::UNREACHED);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d hd = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(cd + j), _mm256_loadu_pd(vd + j)), o);
    low = _mm256_min_pd(offer_vector(hd, dd + j, pred + j, b, f, undecided), low);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, low);
  // No lane can be NaN here, since low starts at infinity and keeps its value against a NaN, so
  // std::min is free to compare them in any order.
  double rest_least = std::min({lanes[0], lanes[1], lanes[2], lanes[3]});
  if (least != nullptr) rest_least = std::min(rest_least, *least);
  // The plain loop takes the last n mod 4 columns: for n = 10 the vectors cover 0 to 7 and this
  // call 8 and 9. It always gets a place for the minimum, even when the caller gave none, and with
  // no columns left it changes nothing.
  const bool rest = offer_plain(cd + j, vd + j, dd + j, pred + j, n - j, od, band, from, &rest_least);
  if (least != nullptr) *least = rest_least;
  // A comparison sets every bit of a lane or none, so the four sign bits tell whether any column
  // was undecided.
  return rest || _mm256_movemask_pd(undecided) != 0;
}

__attribute__((target("avx2"))) bool offer_leave_avx2(const double* cd, const double* vd,
                                                      double* dd, double* pred, int n, double od,
                                                      double band, double from, const double* mask,
                                                      double* leaving, double* least) {
  const __m256d o = _mm256_set1_pd(od);
  const __m256d b = _mm256_set1_pd(band);
  const __m256d f = _mm256_set1_pd(from);
  __m256d undecided = _mm256_setzero_pd();
  __m256d low = _mm256_set1_pd(PathShadow::UNREACHED);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d hd = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(cd + j), _mm256_loadu_pd(vd + j)), o);
    const __m256d leave = _mm256_add_pd(hd, _mm256_loadu_pd(mask + j));
    _mm256_storeu_pd(leaving + j, leave);
    low = _mm256_min_pd(leave, low);
    // Offers the unmasked hd: a NaN in mask closes a column for leaving only, while for the offer
    // it is dd that tells whether the column is closed.
    offer_vector(hd, dd + j, pred + j, b, f, undecided);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, low);
  *least = std::min({*least, lanes[0], lanes[1], lanes[2], lanes[3]});
  // The tail starts from the *least stored just above and lowers it further, so the vectors'
  // minimum has to be folded in first.
  const bool rest = offer_leave_plain(cd + j, vd + j, dd + j, pred + j, n - j, od, band, from,
                                      mask + j, leaving + j, least);
  return rest || _mm256_movemask_pd(undecided) != 0;
}

__attribute__((target("avx2"))) double least_avx2(const double* dd, int n) {
  __m256d a = _mm256_set1_pd(PathShadow::UNREACHED);
  __m256d b = a;
  int j = 0;
  // Two running minima let one block of four proceed without waiting for the other's result. For n
  // = 13, one step covers columns 0 to 7 and the plain loop the remaining five.
  for (; j + 8 <= n; j += 8) {
    a = _mm256_min_pd(_mm256_loadu_pd(dd + j), a);
    b = _mm256_min_pd(_mm256_loadu_pd(dd + j + 4), b);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, _mm256_min_pd(a, b));
  const double tail = least_plain(dd + j, n - j);
  return std::min({lanes[0], lanes[1], lanes[2], lanes[3], tail});
}

// Sixteen columns a step with one branch (most steps find none), then the
// four-column blocks of a step that found some.
__attribute__((target("avx2"))) int within_avx2(const double* dd, int n, double ceiling, int* out) {
  const __m256d c = _mm256_set1_pd(ceiling);
  int count = 0;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const int a = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(dd + j), c, _CMP_LE_OQ));
    const int b = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(dd + j + 4), c, _CMP_LE_OQ));
    const int e = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(dd + j + 8), c, _CMP_LE_OQ));
    const int f = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(dd + j + 12), c, _CMP_LE_OQ));
    // Shifts bind tighter than |, so bit q of found stands for column j + q: a hit in the second
    // lane of e is bit 1, shifted to bit 9, hence column j + 9.
    unsigned found = static_cast<unsigned>(a | b << 4 | e << 8 | f << 12);
    while (found != 0) {
      // Takes the lowest set bit first, which keeps out ascending as the plain loop does; the next
      // line clears that bit, as 1010 & 1001 = 1000 in binary.
      out[count++] = j + __builtin_ctz(found);
      found &= found - 1;
    }
  }
  return within_plain(dd, n, j, ceiling, out, count);
}

// Asked at run time because the AVX2 forms are compiled for that instruction set whatever the rest
// of the build targets; calling one on a processor without it would fault.
bool wide() { return cpu_features().avx2; }
#endif

}  // namespace

double greatest_magnitude(const double* x, int n) {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    a = std::max(a, std::fabs(x[j]));
    b = std::max(b, std::fabs(x[j + 1]));
    c = std::max(c, std::fabs(x[j + 2]));
    d = std::max(d, std::fabs(x[j + 3]));
  }
  // The columns left over go into the first maximum; which of the four a value lands in cannot
  // change the result.
  for (; j < n; j++) a = std::max(a, std::fabs(x[j]));
  return std::max({a, b, c, d});
}

bool offer_lanes(const double* cd, const double* vd, double* dd, double* pred, int n, double od,
                 double band, double from, double* least) {
#ifdef COOPT_SHADOW_AVX2
  if (wide()) return offer_avx2(cd, vd, dd, pred, n, od, band, from, least);
#endif
  return offer_plain(cd, vd, dd, pred, n, od, band, from, least);
}

bool offer_leave_lanes(const double* cd, const double* vd, double* dd, double* pred, int n,
                       double od, double band, double from, const double* mask, double* leaving,
                       double* least) {
#ifdef COOPT_SHADOW_AVX2
  if (wide()) return offer_leave_avx2(cd, vd, dd, pred, n, od, band, from, mask, leaving, least);
#endif
  return offer_leave_plain(cd, vd, dd, pred, n, od, band, from, mask, leaving, least);
}

double least_lane(const double* dd, int n) {
#ifdef COOPT_SHADOW_AVX2
  if (wide()) return least_avx2(dd, n);
#endif
  return least_plain(dd, n);
}

int all_within(const double* dd, int n, double ceiling, int* out) {
#ifdef COOPT_SHADOW_AVX2
  if (wide()) return within_avx2(dd, n, ceiling, out);
#endif
  return within_plain(dd, n, 0, ceiling, out, 0);
}

bool offer_lanes_plain(const double* cd, const double* vd, double* dd, double* pred, int n,
                       double od, double band, double from, double* least) {
  return offer_plain(cd, vd, dd, pred, n, od, band, from, least);
}
bool offer_leave_lanes_plain(const double* cd, const double* vd, double* dd, double* pred, int n,
                             double od, double band, double from, const double* mask,
                             double* leaving, double* least) {
  return offer_leave_plain(cd, vd, dd, pred, n, od, band, from, mask, leaving, least);
}
double least_lane_plain(const double* dd, int n) { return least_plain(dd, n); }
int all_within_plain(const double* dd, int n, double ceiling, int* out) {
  return within_plain(dd, n, 0, ceiling, out, 0);
}

// Keeps the costs by pointer, so the array must stay in place and unchanged while rows or columns
// are still to be converted. Everything made from the previous matrix is marked as not made.
void PathShadow::reset(const __int128* costs, int rows, int columns) {
  c_ = costs;
  columns_ = static_cast<std::size_t>(columns);
  rows_ = static_cast<std::size_t>(rows);
  by_column_.clear();
  column_made_.assign(columns_, 0);
  column_greatest_.assign(columns_, 0.0);
  cd_.assign(static_cast<std::size_t>(rows) * columns_, 0.0);
  row_made_.assign(static_cast<std::size_t>(rows), 0);
  row_greatest_.assign(static_cast<std::size_t>(rows), 0.0);
  zeros_.assign(columns_, 0.0);
  d_.assign(columns_, UNREACHED);
  pred_.assign(columns_, 0.0);
  // Shadow and exact duals are both set to zero and so agree, which start relies on when it
  // converts only the columns that differ.
  v_.assign(columns_, 0.0);
  v_exact_.assign(columns_, 0);
  changed_.assign(columns_, 0);
  v_name_ = -1;
  c_max_ = v_max_ = o_max_ = margin_ = 0.0;
}

// Leaves the distances and predecessors as the last search left them, for the caller to fill. A
// negative name always has the duals compared; a repeated one skips even that, so a name must not
// be reused for changed duals.
void PathShadow::start(const __int128* v, long long name) {
  if (name < 0 || name != v_name_) {
    // Successive searches start from duals that differ in few columns (a
    // part and its parent differ where one path repriced them): only those
    // are converted again. The indices are listed without a branch, since
    // where they differ follows no pattern a predictor learns.
    std::size_t differing = 0;
    for (std::size_t j = 0; j < columns_; j++) {
      // Written for every column, but the slot is kept only if the count then advances. With
      // differences at columns 2 and 5, slot 0 holds 0, 1, then 2 and stays, and slot 1 ends up
      // with 5. The count never exceeds j, so the write stays in bounds.
      changed_[differing] = static_cast<int>(j);
      differing += static_cast<std::size_t>(!(v[j] == v_exact_[j]));
    }
    for (std::size_t q = 0; q < differing; q++) {
      const std::size_t j = static_cast<std::size_t>(changed_[q]);
      v_exact_[j] = v[j];
      v_[j] = nearest_double(v[j]);
    }
    // Taken over all the duals again, since a replaced one may have been the greatest.
    v_max_ = greatest_magnitude(v_.data(), static_cast<int>(columns_));
  }
  v_name_ = name;
  o_max_ = 0.0;
  // Recomputes the margin from the new duals; c_max_ is carried over from earlier searches, which
  // can only make it wider than needed.
  widen(0.0, 0.0);
}

// Each call may raise the margin, so margin() should be read after the row is fetched and not
// before.
const double* PathShadow::row(int i, double offset) {
  if (i < 0) {
    widen(0.0, offset);
    return zeros_.data();
  }
  double* into = cd_.data() + static_cast<std::size_t>(i) * columns_;
  if (!row_made_[i]) {
    const __int128* from = c_ + static_cast<std::size_t>(i) * columns_;
    double greatest = 0.0;
    for (std::size_t j = 0; j < columns_; j++) {
      into[j] = nearest_double(from[j]);
      greatest = std::max(greatest, std::fabs(into[j]));
    }
    row_greatest_[i] = greatest;
    row_made_[i] = 1;
  }
  // Done for rows already converted too, because the offset can be new on each call.
  widen(row_greatest_[i], offset);
  return into;
}

const double* PathShadow::column(int j) {
  // Sized once for the whole matrix, so pointers returned for earlier columns stay valid until the
  // next reset.
  if (by_column_.empty()) by_column_.resize(rows_ * columns_);
  double* into = by_column_.data() + static_cast<std::size_t>(j) * rows_;
  if (!column_made_[j]) {
    double greatest = 0.0;
    for (std::size_t i = 0; i < rows_; i++) {
      into[i] = nearest_double(c_[i * columns_ + static_cast<std::size_t>(j)]);
      greatest = std::max(greatest, std::fabs(into[i]));
    }
    column_greatest_[j] = greatest;
    column_made_[j] = 1;
  }
  return into;
}

void PathShadow::widen(double c_max, double o) {
  c_max_ = std::max(c_max_, c_max);
  o_max_ = std::max(o_max_, std::fabs(o));
  // 0x1p-50 is the header's 8 u, with u = 2^-53. Magnitudes summing to 2^50 give a margin of 1, so
  // a band of 2E would be 2.
  margin_ = 0x1p-50 * (c_max_ + v_max_ + o_max_);
}

}  // namespace coopt
