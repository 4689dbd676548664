/*
 * Builds path records from points or from coordinate pairs, and fills their cached derived
 * sequences on first use. Each getter returns its cache when set; otherwise it computes the
 * sequence aside, polling for interrupts, and publishes it through fill_once, which keeps any
 * value another call stored first. unit_tangent_vector and curvature read x() and y(), so they
 * also fill the coordinate caches of a path built from points. length builds on
 * path_length_per_point.
 */
#include "path2d/record/path2d.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/differences.hpp"
#include "path2d/record/derived_kernels.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg {

namespace {

// Copies coordinate c (0 for x, 1 for y) of every point into a new sequence.
Values column(const Points& points, std::size_t c) {
  Values v = uninitialized<double>(points.size());
  InterruptPoll poll;
  for (std::size_t i = 0; i < points.size(); ++i) {
    poll.tick();
    v[i] = points[i][c];
  }
  return v;
}

}  // namespace

Path2D Path2D::from_points(Points points) {
  Path2D p;
  p.points = std::move(points);
  return p;
}

Path2D Path2D::from_coordinates(Values x, Values y) {
  Path2D p;
  // The shorter sequence sets the point count, but both are stored whole, so x() or y() can hold
  // more entries than there are points: x of 5 and y of 3 give 3 points and an x() of 5.
  const std::size_t n = std::min(x.size(), y.size());
  p.points = uninitialized<Point>(n);
  InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i) {
    poll.tick();
    p.points[i] = {x[i], y[i]};
  }
  p.x_ = std::move(x);
  p.y_ = std::move(y);
  return p;
}

const Values& Path2D::x() const { return x_ ? *x_ : fill_once(x_, column(points, 0)); }

const Values& Path2D::y() const { return y_ ? *y_ : fill_once(y_, column(points, 1)); }

// The caches are copied too, so derived sequences that are already filled need no recomputation in
// the copy.
Path2D Path2D::clone() const {
  Path2D p;
  p.points = points;
  p.x_ = x_;
  p.y_ = y_;
  p.path_length_per_point_ = path_length_per_point_;
  p.orientation_ = orientation_;
  p.unit_tangent_vector_ = unit_tangent_vector_;
  p.curvature_ = curvature_;
  p.associated_values = associated_values;
  return p;
}

std::size_t Path2D::heap_bytes() const noexcept {
  // Counts capacity rather than size, so room that is reserved but unused is included.
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  const auto cached = [&](const auto& o) { return o ? bytes(*o) : std::size_t{0}; };
  std::size_t total = bytes(points) + cached(x_) + cached(y_) + cached(path_length_per_point_) +
                      cached(orientation_) + cached(unit_tangent_vector_) + cached(curvature_);
  for (const Values& v : associated_values) total += bytes(v);
  return total;
}

const Values& Path2D::path_length_per_point() const {
  if (path_length_per_point_) return *path_length_per_point_;
  const std::size_t n = points.size();
  Values s = uninitialized<double>(n);
  if (n > 0) {
    // s[i] = s[i-1] + |p[i] - p[i-1]|, with the running sum in a register. The segment
    // lengths of a block are computed first, in a loop without dependencies that vectorises.
    constexpr std::size_t kBlock = 256;
    double segment[kBlock];
    double sum = 0.0;
    s[0] = sum;
    InterruptPoll poll;
    // For n = 600 the blocks start at i = 1, 257 and 513, with m = 256, 256 and 87, which covers
    // indices 1 to 599.
    for (std::size_t i = 1; i < n; i += kBlock) {
      const std::size_t m = std::min(kBlock, n - i);
      poll.tick(static_cast<std::uint32_t>(m));
      const Point* p = points.data() + (i - 1);
      for (std::size_t k = 0; k < m; ++k) {
        const double dx = p[k + 1][0] - p[k][0];
        const double dy = p[k + 1][1] - p[k][1];
        segment[k] = std::sqrt(dx * dx + dy * dy);
      }
      // This serial loop adds the segments in index order, so s[i] is the sum of segments 0 to i-1
      // in that order.
      for (std::size_t k = 0; k < m; ++k) {
        sum = sum + segment[k];
        s[i + k] = sum;
      }
    }
  }
  return fill_once(path_length_per_point_, std::move(s));
}

double Path2D::length() const {
  const Values& s = path_length_per_point();
  // An empty path has length 0.0.
  return s.empty() ? 0.0 : s.back();
}

const Values& Path2D::orientation() const {
  return orientation_ ? *orientation_ : fill_once(orientation_, headings(points));
}

const Points& Path2D::unit_tangent_vector() const {
  if (unit_tangent_vector_) return *unit_tangent_vector_;
  const Values dx = compute_differences(x());
  const Values dy = compute_differences(y());
  const std::size_t n = std::min(dx.size(), dy.size());
  Points t = uninitialized<Point>(n);
  InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i) {
    poll.tick();
    const double len = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    t[i] = {dx[i] / len, dy[i] / len};
  }
  return fill_once(unit_tangent_vector_, std::move(t));
}

const Values& Path2D::curvature() const {
  // points.size() never exceeds the size of x() or y(), which meets the kernel's bound on n. The
  // gradients still use the whole sequences, including any entries past the last point.
  return curvature_ ? *curvature_
                    : fill_once(curvature_, parametric_curvature(x(), y(), points.size()));
}

}  // namespace tg
