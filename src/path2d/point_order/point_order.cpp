// Detection and removal of points where the path reverses direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "path2d/record/path2d.hpp"
#include "runtime/copy_in_blocks.hpp"
#include "runtime/interrupt.hpp"

namespace tg {

namespace {

double heading(const Point& from, const Point& to) {
  return std::atan2(to[1] - from[1], to[0] - from[0]);
}

// Turn angle in [0, pi] between two headings in [-pi, pi].
double turn_angle(double h_in, double h_out) {
  const double d = std::fabs(h_out - h_in);
  return d <= std::numbers::pi ? d : std::fabs(2.0 * std::numbers::pi - d);
}

// NaN on either side never qualifies.
bool suspicious(double turn, double sus_angle) { return turn >= sus_angle; }

// The elements of v whose index is marked in keep (indices past keep.size() are kept), in a
// new vector of `kept` elements or fewer.
template <class T, class A>
std::vector<T, A> compacted(const std::vector<T, A>& v, const std::vector<std::uint8_t>& keep,
                            std::size_t kept) {
  std::vector<T, A> out;
  reserve_checked(out, std::min(kept, v.size()));
  InterruptPoll poll;
  for (std::size_t r = 0; r < v.size(); ++r) {
    poll.tick();
    if (r >= keep.size() || keep[r]) out.push_back(v[r]);
  }
  return out;
}

// A segment of zero length (a repeated point) has no heading. The test reads the differences the
// headings are computed from: between two equal infinite coordinates they are NaN, not 0, and the
// segment counts as one with a NaN heading.
bool zero_length(const Point& from, const Point& to) {
  return to[0] - from[0] == 0.0 && to[1] - from[1] == 0.0;
}

// The turn of a run of repeated points p(first) ... p(last) (one point when first == last):
// between the segment from p(before) into p(first) and the segment from p(last) on to p(after),
// the nearest segments of non-zero length on either side.
bool suspicious_run(const Points& points, std::size_t before, std::size_t first, std::size_t last,
                    std::size_t after, double sus_angle) {
  return suspicious(
      turn_angle(heading(points[before], points[first]), heading(points[last], points[after])),
      sus_angle);
}

// A faster test that decides most points without the headings, and gives up (Undecided) near
// the threshold, where only the exact test can say what it gives.
//
// With a = p(j) - p(j-1) and b = p(j+1) - p(j) (the same differences, bit for bit, that the
// headings are computed from), let theta in [0, pi] be the exact angle between a and b, so that
// cos(theta) = dot / R with dot = a.b and R = |a| |b|. The exact test computes T from two atan2
// calls: with exact headings h1, h2 in [-pi, pi], theta = g(|h2 - h1|) where g(d) = pi - |pi - d|
// folds [0, 2 pi] onto [0, pi] and is 1-Lipschitz; the computed turn differs from g at the
// computed difference only by the rounding of pi, 2 pi and two subtractions (the branch switches
// where both sides are within an ulp of pi), so |T - theta| <= 2 alpha + 1e-14, with alpha the
// error of atan2 (below one ulp, 4.5e-16, in the C libraries we know; any error below 1e-10 does).
// Let eta = 1e-10 bound |T - theta| and let s = sus_angle, 0 < s <= pi.
//
// (i)  If cos(theta) >= cos(s) + eta, then T < s. Otherwise theta + eta >= T >= s; if
//      theta + eta <= pi, cosine decreases on [0, pi] and is 1-Lipschitz, so
//      cos(theta) - eta <= cos(theta + eta) <= cos(s); if theta + eta > pi, then
//      cos(theta) < -cos(eta) <= -1 + eta^2 / 2 < cos(s) + eta. Both contradict the premise.
// (ii) If cos(theta) <= cos(s) - eta, then T >= s. Otherwise theta - eta <= T < s; if
//      theta - eta >= 0, cos(theta) + eta >= cos(theta - eta) > cos(s); if theta < eta, then
//      cos(theta) > cos(eta) >= 1 - eta^2 / 2 > cos(s) - eta. Both contradict the premise.
//
// The test below compares fl(dot) with fl(k * r), r = fl(sqrt(fl(|a|^2) * fl(|b|^2))), for
// k = c + margin and k = c - margin, c = fl(cos(s)), margin = 2^-30. With u = 2^-53:
// |fl(dot) - dot| <= 2.01 u (|ax bx| + |ay by|) <= 2.01 u R (Cauchy-Schwarz); r = R (1 + e) with
// |e| <= 3.6 u (two squares and a sum each, a product, a square root); fl(k r) = k r (1 + e')
// with |e'| <= u; |c - cos(s)| <= 2u and k is within u of c + margin. So fl(dot) >= fl(k r)
// gives cos(theta) >= k - |k| 4.7 u - 2.01 u >= cos(s) + margin - 2e-15 >= cos(s) + eta, and
// fl(dot) <= fl(k r) with k = c - margin gives cos(theta) <= cos(s) - eta: by (i) and (ii) the
// decisions equal the exact test's. These bounds need every operation to be an ordinary rounded
// one: |a|^2 and |b|^2 in [2^-500, 2^500] keep all products, the square root and k r normal or
// (for a tiny product term) off by at most 2^-1075, negligible against R >= 2^-500, and rule out
// zero-length segments, infinities and NaN, which all go to the exact test. k r is exactly 0 or
// normal: k is 0 or at least 2^-90 in magnitude (c - margin, if not 0, is at least an ulp of
// numbers near 2^-30).
class TurnFilter {
 public:
  enum Verdict { Straight, Turning, Undecided };

  explicit TurnFilter(double sus_angle)
      : straight_(std::cos(sus_angle) + kMargin), turning_(std::cos(sus_angle) - kMargin) {}

  // Whether the filter is valid for this threshold (0 < s <= pi as a double).
  static bool applies(double sus_angle) { return sus_angle > 0.0 && sus_angle <= std::numbers::pi; }

  // dot = fl(a.b), r = fl(sqrt(fl(|a|^2) * fl(|b|^2))), na = fl(|a|^2), nb = fl(|b|^2).
  Verdict operator()(double dot, double r, double na, double nb) const {
    if (!(na >= kLow && na <= kHigh && nb >= kLow && nb <= kHigh)) return Undecided;
    if (dot >= straight_ * r) return Straight;
    if (dot <= turning_ * r) return Turning;
    return Undecided;
  }

 private:
  static constexpr double kMargin = 0x1p-30;
  static constexpr double kLow = 0x1p-500;
  static constexpr double kHigh = 0x1p+500;
  double straight_;
  double turning_;
};

// The exact test, a run of repeated points at a time. A point's turn is measured between the last
// segment of non-zero length that ends at or before it and the first one that starts at or after
// it: every point of a run p(k) = ... = p(m) turns like the others, from the segment into p(k) to
// the segment out of p(m), and none is suspicious when the run holds the first or the last point
// (no such segment on that side). Detection visits the points in ascending order and decides a
// whole run at its first unvisited point, so that every run is walked once.
class ExactTest {
 public:
  ExactTest(const Points& points, double sus_angle, std::vector<std::size_t>& found)
      : points_(points), sus_angle_(sus_angle), found_(found) {}

  // Out of line: it is rare, and the filtered loop keeps its registers without it.
  [[gnu::noinline]] void operator()(std::size_t j, InterruptPoll& poll) {
    if (j <= decided_) return;  // a later point of a run decided before
    const std::size_t n = points_.size();
    std::size_t first = j;
    while (first > 0 && zero_length(points_[first - 1], points_[first])) {
      --first;
      poll.tick();
    }
    std::size_t last = j;
    while (last + 1 < n && zero_length(points_[last], points_[last + 1])) {
      ++last;
      poll.tick();
    }
    decided_ = last;
    if (first == 0 || last == n - 1) return;
    if (!suspicious_run(points_, first - 1, first, last, last + 1, sus_angle_)) return;
    // Points of the run before j were visited first, so first == j here; all of it is reported.
    for (std::size_t i = j; i <= last; ++i) found_.push_back(i);
  }

 private:
  const Points& points_;
  double sus_angle_;
  std::vector<std::size_t>& found_;
  std::size_t decided_ = 0;
};

}  // namespace

std::vector<std::size_t> Path2D::detect_corrupted_point_order(double sus_angle) const {
  std::vector<std::size_t> found;
  const std::size_t n = points.size();
  if (n < 3) return found;
  InterruptPoll poll;
  ExactTest exact(points, sus_angle, found);
  if (!TurnFilter::applies(sus_angle)) {
    for (std::size_t j = 1; j + 1 < n; ++j) {
      exact(j, poll);
      poll.tick();
    }
    return found;
  }
  // Block by block: the segments' differences and squared lengths, then for every point the
  // dot product and the length product of its two segments (loops without branches, which
  // vectorise), then the verdicts. Segment t of a block runs from p(j0 + t - 1) to p(j0 + t).
  // A verdict of the filter needs both segments of normal length, so a point next to a repeated
  // point always goes to the exact test.
  const TurnFilter filter(sus_angle);
  constexpr std::size_t kBlock = 256;
  double sx[kBlock + 1], sy[kBlock + 1], sn[kBlock + 1], dot[kBlock], r[kBlock];
  for (std::size_t j0 = 1; j0 + 1 < n; j0 += kBlock) {
    const std::size_t m = std::min(kBlock, n - 1 - j0);
    const Point* p = points.data() + (j0 - 1);
    for (std::size_t t = 0; t <= m; ++t) {
      sx[t] = p[t + 1][0] - p[t][0];
      sy[t] = p[t + 1][1] - p[t][1];
      sn[t] = sx[t] * sx[t] + sy[t] * sy[t];
    }
    for (std::size_t k = 0; k < m; ++k) {
      dot[k] = sx[k] * sx[k + 1] + sy[k] * sy[k + 1];
      r[k] = std::sqrt(sn[k] * sn[k + 1]);
    }
    for (std::size_t k = 0; k < m; ++k) {
      const TurnFilter::Verdict verdict = filter(dot[k], r[k], sn[k], sn[k + 1]);
      if (verdict == TurnFilter::Straight) continue;
      const std::size_t j = j0 + k;
      if (verdict == TurnFilter::Turning)
        found.push_back(j);
      else
        exact(j, poll);
    }
    poll.tick(static_cast<std::uint32_t>(m));
  }
  return found;
}

// Removing all points reported by one detection and detecting again changes the turn only of
// the runs next to removed points: every other run keeps its points and its neighbours, and so
// its turn, which the previous detection found unsuspicious. Each round therefore re-examines
// just those runs, on a linked list of the surviving points, and the arrays are compacted once at
// the end. This gives the same points as repeated full detections and removals, in linear time
// instead of quadratic.
//
// Runs of repeated points are reported and removed whole. Removing the points between two runs
// of the same point joins them into one run. A run is known by its two ends, looked up the first
// time it borders a gap: `other_end[k]` of its first point k is its last point and the other way
// round (a single point is its own other end). Entries are written only at the ends of runs, and
// runs only grow (by joining), so an entry read at an end is either `kUnknown` or current. The
// runs to re-examine come out in ascending order, each first point once or next to itself.
Path2D Path2D::repair_corrupted_point_order(double sus_angle) const {
  // The result is built from the input at the end (copied, or compacted), so that the long
  // parts can be stopped before anything large has been copied.
  std::vector<std::size_t> removed = detect_corrupted_point_order(sus_angle);
  Path2D repaired;
  if (removed.empty()) {
    repaired.points = copy_in_blocks(points);
    if (x_) repaired.x_ = copy_in_blocks(*x_);
    if (y_) repaired.y_ = copy_in_blocks(*y_);
    for (const Values& values : associated_values)
      repaired.associated_values.push_back(copy_in_blocks(values));
    return repaired;
  }

  const std::size_t n = points.size();
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  std::vector<std::uint8_t> alive(n, 1);
  // Filled by the loop below, in one pass.
  auto prev = std::make_unique_for_overwrite<std::size_t[]>(n);
  auto next = std::make_unique_for_overwrite<std::size_t[]>(n);
  auto other_end = std::make_unique_for_overwrite<std::size_t[]>(n);
  InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i) {
    poll.tick();
    prev[i] = i - 1;  // wraps for i = 0; never read, the first point is never removed
    next[i] = i + 1;
    other_end[i] = kUnknown;
  }
  // The first point of the run that ends at `last`, and the last point of the run that starts at
  // `first`: each run is walked once, the first time it is asked for.
  auto first_of = [&](std::size_t last) {
    if (other_end[last] == kUnknown) {
      std::size_t first = last;
      while (first != 0 && zero_length(points[prev[first]], points[first])) {
        first = prev[first];
        poll.tick();
      }
      other_end[first] = last;
      other_end[last] = first;
    }
    return other_end[last];
  };
  auto last_of = [&](std::size_t first) {
    if (other_end[first] == kUnknown) {
      std::size_t last = first;
      while (last != n - 1 && zero_length(points[last], points[next[last]])) {
        last = next[last];
        poll.tick();
      }
      other_end[first] = last;
      other_end[last] = first;
    }
    return other_end[first];
  };

  std::size_t kept = n;
  std::vector<std::size_t> runs;  // the first points of the runs to re-examine, ascending
  auto add_run = [&runs](std::size_t first) {
    if (runs.empty() || runs.back() != first) runs.push_back(first);
  };
  while (!removed.empty()) {
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(removed.size(), 1u << 20)));
    kept -= removed.size();
    for (std::size_t u : removed) alive[u] = 0;
    // In ascending order, the last removed point of a gap sees both its survivors, every gap on
    // its left is closed and joined already, and those on its right still part their runs.
    runs.clear();
    for (std::size_t u : removed) {
      const std::size_t a = prev[u];
      const std::size_t b = next[u];
      if (alive[a] && alive[b]) {
        const std::size_t first = first_of(a);
        if (zero_length(points[a], points[b])) {  // the gap closes inside one run
          const std::size_t last = last_of(b);
          other_end[first] = last;
          other_end[last] = first;
          add_run(first);
        } else {
          add_run(first);
          add_run(b);
        }
      }
      next[a] = b;
      prev[b] = a;
    }
    removed.clear();
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(runs.size(), 1u << 20)));
    for (std::size_t first : runs) {
      const std::size_t last = last_of(first);
      if (first == 0 || last == n - 1) continue;
      if (!suspicious_run(points, prev[first], first, last, next[last], sus_angle)) continue;
      for (std::size_t i = first;; i = next[i]) {
        removed.push_back(i);
        if (i == last) break;
      }
    }
  }

  repaired.points = compacted(points, alive, kept);
  // Coordinates stored apart from the points are compacted too; otherwise they follow the points.
  if (x_) repaired.x_ = compacted(*x_, alive, kept);
  if (y_) repaired.y_ = compacted(*y_, alive, kept);
  for (const Values& values : associated_values)
    repaired.associated_values.push_back(compacted(values, alive, kept));
  return repaired;
}

}  // namespace tg
