// Elastic band smoothing as what it is: least squares of second differences over a box.
//
// Every point that may move (the interior points of an open path, every point of a closed one)
// gets one variable u_j in [-1, 1] per direction it moves in: its x and its y move by
// max_deviation * u_j with SquareBounds (two independent problems, one per coordinate), or along
// its normal by max_deviation * u_j with OrthogonalBounds (one problem). With r the second
// differences of the input and D the second-difference operator on the moving points (its
// columns for the fixed end points of an open path are left out), a coordinate contributes
// ||r + D A u||^2 to the cost, A the diagonal of the moves in that coordinate; so the program is
//
//     minimise ||r||^2 + c'u + 1/2 u'Pu,   c = 2 A D'r,  P = 2 A D'D A,   -1 <= u <= 1,
//
// with D'D pentadiagonal (cyclic for a closed path).
//
// The program is posed on the path translated to its centre and measured in a unit that is a
// power of two near its mean step (so that neither huge nor tiny coordinates overflow or
// underflow), and its absolute tolerance is taken in units of the mean step squared: the same
// shape at any scale where its numbers are finite gives the same program up to a factor and
// rounding, and the interior-point method, which is indifferent to such a factor, takes the same
// steps. The answer is mapped back onto the input points, so the fixed end points come back
// exactly.
#include "path2d/smoothing/elastic_band.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "numeric/box_qp.hpp"
#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg {
namespace {

// The requested tolerances: relative, and absolute in units of the mean step squared.
constexpr double tolerance = 1e-4;

// Which points move and how the second differences run.
struct Shape {
  std::size_t n;  // points
  std::size_t m;  // moving points: variables per direction
  bool closed;
  std::size_t point(std::size_t j) const { return closed ? j : j + 1; }
  std::size_t next(std::size_t j) const { return closed ? (j + 1) % m : j + 1; }
  std::size_t prev(std::size_t j) const { return closed ? (j + m - 1) % m : j - 1; }
};

// The frame the band is solved in: coordinates (p - centre) * 2^-exponent.
struct Frame {
  Point centre{0.0, 0.0};
  int exponent = 0;
  double step = 0.0;    // the mean step, in the frame's unit (within [1, 2))
  double extent = 0.0;  // the longer side of the path's bounding box, in the frame's unit
  double operator()(std::span<const Point> p, std::size_t i, std::size_t axis) const {
    return std::ldexp(p[i][axis] - centre[axis], -exponent);
  }
};

// The path's centre, and a power of two near its mean step; computed in two stages, so that
// neither huge nor tiny coordinates overflow or underflow on the way (every scaling by a power of
// two is exact). Nothing for a path whose points all coincide.
std::optional<Frame> frame_of(std::span<const Point> p) {
  Point lo = p[0], hi = p[0];
  for (const Point& q : p) {
    for (std::size_t a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], q[a]);
      hi[a] = std::max(hi[a], q[a]);
    }
  }
  Frame f;
  double half = 0.0;
  for (std::size_t a = 0; a < 2; ++a) {
    f.centre[a] = 0.5 * lo[a] + 0.5 * hi[a];
    half = std::max(half, 0.5 * hi[a] - 0.5 * lo[a]);
  }
  if (!(half > 0.0)) return std::nullopt;
  f.exponent = std::ilogb(half);  // the coordinates now lie within (-2, 2)
  InterruptPoll poll;
  double steps = 0.0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    poll.tick();
    steps += std::hypot(f(p, i, 0) - f(p, i - 1, 0), f(p, i, 1) - f(p, i - 1, 1));
  }
  const double mean_step = steps / static_cast<double>(p.size() - 1);
  const int coarse = f.exponent;
  if (mean_step > 0.0) f.exponent += std::ilogb(mean_step);
  f.step = std::ldexp(mean_step, coarse - f.exponent);
  f.extent = std::ldexp(std::ldexp(half, 1 - coarse), coarse - f.exponent);
  return f;
}

// Second differences of one coordinate of the framed input, centred on each moving point.
Values second_differences(std::span<const Point> p, const Shape& s, const Frame& f,
                          std::size_t axis) {
  Values r(s.m);
  InterruptPoll poll;
  for (std::size_t j = 0; j < s.m; ++j) {
    poll.tick();
    const std::size_t i = s.point(j);
    const std::size_t before = s.closed ? (i + s.n - 1) % s.n : i - 1;
    const std::size_t after = s.closed ? (i + 1) % s.n : i + 1;
    const double qi = f(p, i, axis);
    r[j] = (f(p, before, axis) - qi) - (qi - f(p, after, axis));
  }
  return r;
}

// The box program for the moves `move(j)` (one vector of `Dims` entries per variable, in the
// framed unit) and the second differences r[axis] of the coordinates they act on. Every second
// difference, centred on moving point j, is a stencil 1, -2, 1 over the points j - 1, j, j + 1, of
// which those that move (all of a closed path; the interior of an open one) are the variables
// prev, j, next: it adds w'w to the objective's quadratic part (1/2 P, w its coefficients times
// the moves) and 2 r w to c. Its three pairs of variables are P's links from prev to j and from j
// to next (next) and from prev to next (skip), wrapped for a closed path.
template <std::size_t Dims, class Move>
box_qp::Problem box_problem(const Shape& s, const Values (&r)[Dims], const Move& move) {
  box_qp::Problem bp;
  bp.p.cyclic = s.closed;
  bp.p.rows = uninitialized<BandRow>(s.m);
  bp.c = uninitialized<double>(s.m);
  InterruptPoll poll;
  for_each_index(s.m, poll, [&](std::size_t j) {
    bp.p.rows[j] = {0.0, 0.0, 0.0};
    bp.c[j] = 0.0;
  });
  for_each_index(s.m, poll, [&](std::size_t j) {
    const bool has_prev = s.closed || j > 0, has_next = s.closed || j + 1 < s.m;
    const std::size_t prev = has_prev ? s.prev(j) : 0, next = has_next ? s.next(j) : 0;
    // The stencil's coefficients times the moves of its variables.
    std::array<double, Dims> wp{}, wj{}, wn{};
    const auto a = move(j);
    for (std::size_t k = 0; k < Dims; ++k) wj[k] = -2.0 * a[k];
    if (has_prev) {
      const auto ap = move(prev);
      for (std::size_t k = 0; k < Dims; ++k) wp[k] = ap[k];
    }
    if (has_next) {
      const auto an = move(next);
      for (std::size_t k = 0; k < Dims; ++k) wn[k] = an[k];
    }
    const auto dot = [](const std::array<double, Dims>& x, const std::array<double, Dims>& y) {
      double v = 0.0;
      for (std::size_t k = 0; k < Dims; ++k) v += x[k] * y[k];
      return v;
    };
    std::array<double, Dims> rj;
    for (std::size_t k = 0; k < Dims; ++k) rj[k] = r[k][j];
    BandRow* rows = bp.p.rows.data();
    rows[j].diag += 2.0 * dot(wj, wj);
    bp.c[j] += 2.0 * dot(wj, rj);
    if (has_prev) {
      rows[prev].diag += 2.0 * dot(wp, wp);
      rows[prev].next += 2.0 * dot(wp, wj);
      bp.c[prev] += 2.0 * dot(wp, rj);
    }
    if (has_next) {
      rows[next].diag += 2.0 * dot(wn, wn);
      rows[j].next += 2.0 * dot(wj, wn);
      bp.c[next] += 2.0 * dot(wn, rj);
    }
    if (has_prev && has_next) rows[prev].skip += 2.0 * dot(wp, wn);
  });
  for (std::size_t k = 0; k < Dims; ++k) {
    for (double v : r[k]) bp.constant += v * v;
  }
  return bp;
}

// With SquareBounds each coordinate is a problem of its own, and its objective is zero where the
// coordinate is affine in the index along an open path (evenly spaced between the fixed end
// points) or constant around a closed one (at the middle of its range). When every moving point
// may reach that within `a` (framed), it is the optimum: writes it into `result` and returns true.
bool straighten_within(std::span<const Point> p, const Shape& s, const Frame& f, std::size_t axis,
                       double a, Points& result) {
  double first = 0.0, last = 0.0;
  if (s.closed) {
    first = last = f(p, 0, axis);
    for (std::size_t i = 0; i < s.n; ++i) {
      first = std::min(first, f(p, i, axis));
      last = std::max(last, f(p, i, axis));
    }
    first = last = 0.5 * first + 0.5 * last;
  } else {
    first = f(p, 0, axis);
    last = f(p, s.n - 1, axis);
  }
  const auto target = [&](std::size_t j) {
    if (s.closed) return first;
    const double t = static_cast<double>(s.point(j)) / static_cast<double>(s.n - 1);
    return (1.0 - t) * first + t * last;
  };
  InterruptPoll poll;
  for (std::size_t j = 0; j < s.m; ++j) {
    poll.tick();
    if (!(std::abs(target(j) - f(p, s.point(j), axis)) <= a)) return false;
  }
  for (std::size_t j = 0; j < s.m; ++j) {
    poll.tick();
    const std::size_t i = s.point(j);
    result[i][axis] += std::ldexp(target(j) - f(p, i, axis), f.exponent);
  }
  return true;
}

}  // namespace

std::optional<Points> elastic_band(std::span<const Point> points, std::span<const double> direction,
                                   double max_deviation, ElasticBandMethod method, bool closed,
                                   box_qp::Status* status) {
  box_qp::Status unused;
  box_qp::Status& outcome = status ? *status : unused;
  outcome = box_qp::Status::InvalidData;  // until the program is posed
  const std::size_t n = points.size();
  if (!closed) at(points, 0);  // the fixed end points must exist
  // A closed path of fewer than three points has no bend of its own to take out.
  const Shape s{n, closed ? (n >= 3 ? n : 0) : (n >= 2 ? n - 2 : 0), closed};
  const double d = max_deviation;
  const bool orthogonal = method != ElasticBandMethod::SquareBounds;
  if (!std::isfinite(d) && s.m > 0) return std::nullopt;  // a bound on points that may move
  for (const Point& q : points) {
    if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return std::nullopt;
  }
  if (!orthogonal && d < 0.0 && s.m > 0) return std::nullopt;  // an empty square
  // From here on the optimum is found, or the solver's outcome says why not.
  outcome = box_qp::Status::Solved;
  Points result(points.begin(), points.end());
  if (s.m == 0) return result;
  const std::optional<Frame> frame = frame_of(points);
  if (!frame || d == 0.0) return result;  // nothing can move, or nothing to straighten

  // A move of max_deviation in the framed unit.
  const double a = std::ldexp(d, -frame->exponent);
  box_qp::Settings settings;
  if (orthogonal) {
    Points normal = uninitialized<Point>(s.m);
    InterruptPoll poll;
    for (std::size_t j = 0; j < s.m; ++j) {
      poll.tick();
      const double theta = at(direction, s.point(j));
      normal[j] = {std::sin(theta), -std::cos(theta)};
    }
    const Values r[2] = {second_differences(points, s, *frame, 0),
                         second_differences(points, s, *frame, 1)};
    settings.gap_abs = tolerance * frame->step * frame->step;
    settings.gap_rel = tolerance;
    // A deviation far beyond the path's own size is solved within a box of a few times that
    // size first (a box that wide only blurs the certificate with rounding). An answer that
    // stays well inside it is the answer for the whole box: the constraints it leaves out are
    // inactive. Otherwise the box grows.
    double reach = std::abs(a);
    for (double cap = 4.0 * frame->extent;; cap *= 16.0) {
      const bool capped = cap < reach;
      const double move = capped ? std::copysign(cap, a) : a;
      const box_qp::Problem bp = box_problem<2>(s, r, [&](std::size_t j) {
        return Point{move * normal[j][0], move * normal[j][1]};
      });
      const box_qp::Solution sol = box_qp::solve(bp, settings);
      outcome = sol.status;
      if (sol.status != box_qp::Status::Solved) return std::nullopt;
      if (capped &&
          std::any_of(sol.u.begin(), sol.u.end(), [](double u) { return std::abs(u) > 0.5; })) {
        continue;
      }
      const double back = std::ldexp(move, frame->exponent);
      for (std::size_t j = 0; j < s.m; ++j) {
        const double t = back * sol.u[j];
        Point& q = result[s.point(j)];
        q = {q[0] + t * normal[j][0], q[1] + t * normal[j][1]};
      }
      return result;
    }
  }
  // The coordinates are independent problems. Each is certified within half the tolerances, so
  // that their sum is certified within the whole.
  settings.gap_abs = 0.5 * tolerance * frame->step * frame->step;
  settings.gap_rel = 0.5 * tolerance;
  for (std::size_t axis = 0; axis < 2; ++axis) {
    if (straighten_within(points, s, *frame, axis, a, result)) continue;
    const Values r[1] = {second_differences(points, s, *frame, axis)};
    const box_qp::Problem bp =
        box_problem<1>(s, r, [&](std::size_t) { return std::array<double, 1>{a}; });
    const box_qp::Solution sol = box_qp::solve(bp, settings);
    outcome = sol.status;
    if (sol.status != box_qp::Status::Solved) return std::nullopt;
    for (std::size_t j = 0; j < s.m; ++j) result[s.point(j)][axis] += d * sol.u[j];
  }
  return result;
}

std::optional<Path2D> Path2D::smoothed_path_elastic_band(double max_deviation,
                                                         ElasticBandMethod method,
                                                         box_qp::Status* status) const {
  const Values& theta = orientation();
  std::optional<Points> band = elastic_band(points, theta, max_deviation, method, false, status);
  if (!band) return std::nullopt;
  return from_points(std::move(*band));
}

}  // namespace tg
