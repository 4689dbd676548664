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
// power of two near its mean step: the same shape at any scale where its numbers are finite gives
// the same program up to rounding, and its tolerances (1e-4, the absolute ones in units of that
// step squared) mean the same at every scale. The answer is mapped back onto the input points, so
// the fixed end points come back exactly.
#include "path2d/smoothing/elastic_band.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>

#include "path2d/record/path2d.hpp"
#include "path2d/smoothing/qp_solver.hpp"
#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg {
namespace {

// The requested tolerances, in the unit the band is solved in.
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
  double operator()(const Points& p, std::size_t i, std::size_t axis) const {
    return std::ldexp(p[i][axis] - centre[axis], -exponent);
  }
};

// The path's centre, and a power of two near its mean step; computed in two stages, so that
// neither huge nor tiny coordinates overflow or underflow on the way (every scaling by a power of
// two is exact). Nothing for a path whose points all coincide.
std::optional<Frame> frame_of(const Points& p) {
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
  if (mean_step > 0.0) f.exponent += std::ilogb(mean_step);
  return f;
}

// Second differences of one coordinate of the framed input, centred on each moving point.
Values second_differences(const Points& p, const Shape& s, const Frame& f, std::size_t axis) {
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

// (D'r)_j: D is symmetric on the moving points, so this is the second difference of r at j.
double second_difference_at(const Values& r, const Shape& s, std::size_t j) {
  double v = -2.0 * r[j];
  if (s.closed || j > 0) v += r[s.prev(j)];
  if (s.closed || j + 1 < s.m) v += r[s.next(j)];
  return v;
}

// (D'D)_ij for i <= j. Its rows are the autocorrelation 1, -4, 6, -4, 1 of the stencil
// 1, -2, 1: folded onto itself for a closed path of fewer than five points, and with 5 (4 for a
// single point) on the diagonal at the ends of an open path, where a row of D is left out.
double dtd(const Shape& s, std::size_t i, std::size_t j) {
  static constexpr double lag[5] = {1.0, -4.0, 6.0, -4.0, 1.0};
  if (s.closed) {
    const std::size_t delta = j - i;
    double v = 0.0;
    for (std::size_t t = 0; t < 5; ++t) {
      // Lags -2 .. 2 that are congruent to delta modulo m.
      if ((delta + 2 * s.m + 2 - t) % s.m == 0) v += lag[t];
    }
    return v;
  }
  const std::size_t delta = j - i;
  if (delta > 0) return lag[2 + delta];
  return 6.0 - (j == 0 ? 1.0 : 0.0) - (j + 1 == s.m ? 1.0 : 0.0);
}

// The box program for the moves `move(j)` (one vector of `Dims` entries per variable, in the
// framed unit) and the second differences r[axis] of the coordinates they act on.
template <std::size_t Dims, class Move>
qp::BoxProblem box_problem(const Shape& s, const Values (&r)[Dims], const Move& move) {
  if (s.m > static_cast<std::size_t>(INT_MAX / 5)) fail("capacity overflow");
  qp::BoxProblem bp;
  const auto m = static_cast<int>(s.m);
  InterruptPoll poll;
  bp.c.resize(m);
  for (std::size_t j = 0; j < s.m; ++j) {
    poll.tick();
    const auto a = move(j);
    double cj = 0.0;
    for (std::size_t k = 0; k < Dims; ++k) cj += a[k] * second_difference_at(r[k], s, j);
    bp.c[static_cast<int>(j)] = 2.0 * cj;
  }
  for (std::size_t k = 0; k < Dims; ++k) {
    for (double v : r[k]) bp.constant += v * v;
  }

  // P, upper triangle, column by column: rows j-2 .. j, and for a closed path the rows that
  // wrap around (at most five in all, ascending and distinct).
  bp.p_upper.resize(m, m);
  bp.p_upper.resizeNonZeros((s.closed ? 5 : 3) * m);
  int* outer = bp.p_upper.outerIndexPtr();
  int* inner = bp.p_upper.innerIndexPtr();
  double* value = bp.p_upper.valuePtr();
  int nnz = 0;
  for (std::size_t j = 0; j < s.m; ++j) {
    poll.tick();
    outer[j] = nnz;
    std::size_t rows[5];
    std::size_t count = 0;
    const auto add = [&](std::size_t i) {
      if (std::find(rows, rows + count, i) == rows + count) rows[count++] = i;
    };
    if (s.closed) {
      for (std::size_t wrap = 1; wrap <= 2; ++wrap) {
        if (j + wrap >= s.m && j + wrap - s.m <= j) add(j + wrap - s.m);
      }
    }
    for (std::size_t back = 0; back <= 2; ++back) {
      if (j >= back) add(j - back);
    }
    std::sort(rows, rows + count);
    const auto aj = move(j);
    for (std::size_t t = 0; t < count; ++t) {
      const std::size_t i = rows[t];
      const auto ai = move(i);
      double dot = 0.0;
      for (std::size_t k = 0; k < Dims; ++k) dot += ai[k] * aj[k];
      const double v = 2.0 * dtd(s, i, j) * dot;
      if (v == 0.0) continue;
      inner[nnz] = static_cast<int>(i);
      value[nnz] = v;
      ++nnz;
    }
  }
  outer[s.m] = nnz;
  bp.p_upper.resizeNonZeros(nnz);
  return bp;
}

bool is_zero(const qp::Vector& v) { return (v.array() == 0.0).all(); }

}  // namespace

std::optional<Points> elastic_band(const Points& points, const Values& direction,
                                   double max_deviation, ElasticBandMethod method, bool closed) {
  const std::size_t n = points.size();
  if (!closed) at(points, 0);  // the fixed end points must exist
  const Shape s{n, closed ? n : (n >= 2 ? n - 2 : 0), closed};
  const double d = max_deviation;
  const bool orthogonal = method != ElasticBandMethod::SquareBounds;
  if (!std::isfinite(d)) return std::nullopt;
  for (const Point& q : points) {
    if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return std::nullopt;
  }
  Points result(points.begin(), points.end());
  if (s.m == 0) return result;
  if (!orthogonal && d < 0.0) return std::nullopt;  // an empty square
  const std::optional<Frame> frame = frame_of(points);
  if (!frame || d == 0.0) return result;  // nothing can move, or nothing to straighten

  // A move of max_deviation in the framed unit.
  const double a = std::ldexp(d, -frame->exponent);
  qp::Settings settings;
  settings.tol = tolerance;
  if (orthogonal) {
    Points normal(s.m);
    for (std::size_t j = 0; j < s.m; ++j) {
      const double theta = at(direction, s.point(j));
      normal[j] = {std::sin(theta), -std::cos(theta)};
    }
    const Values r[2] = {second_differences(points, s, *frame, 0),
                         second_differences(points, s, *frame, 1)};
    const qp::BoxProblem bp = box_problem<2>(s, r, [&](std::size_t j) {
      return Point{a * normal[j][0], a * normal[j][1]};
    });
    if (is_zero(bp.c)) return result;
    settings.gap_abs = settings.gap_rel = tolerance;
    const qp::Solution sol = qp::solve_box(bp, settings);
    if (!sol.solved) return std::nullopt;
    for (std::size_t j = 0; j < s.m; ++j) {
      const double t = d * sol.u[static_cast<int>(j)];
      Point& q = result[s.point(j)];
      q = {q[0] + t * normal[j][0], q[1] + t * normal[j][1]};
    }
    return result;
  }
  // The coordinates are independent problems. Each is certified within half the tolerances, so
  // that their sum is certified within the whole.
  settings.gap_abs = settings.gap_rel = 0.5 * tolerance;
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const Values r[1] = {second_differences(points, s, *frame, axis)};
    const qp::BoxProblem bp =
        box_problem<1>(s, r, [&](std::size_t) { return std::array<double, 1>{a}; });
    if (is_zero(bp.c)) continue;
    const qp::Solution sol = qp::solve_box(bp, settings);
    if (!sol.solved) return std::nullopt;
    for (std::size_t j = 0; j < s.m; ++j) {
      result[s.point(j)][axis] += d * sol.u[static_cast<int>(j)];
    }
  }
  return result;
}

std::optional<Path2D> Path2D::smoothed_path_elastic_band(double max_deviation,
                                                         ElasticBandMethod method) const {
  const Values& theta = orientation();
  std::optional<Points> band = elastic_band(points, theta, max_deviation, method, false);
  if (!band) return std::nullopt;
  return from_points(std::move(*band));
}

}  // namespace tg
