// Resampling around a closed loop.
#include <cmath>
#include <span>
#include <variant>
#include <vector>

#include "loops/loops.hpp"
#include "numeric/catmull_rom.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg::loops {

namespace {

// Keys of the loop: t_0 = 0 ... t_m = L (the first point again), read cyclically beyond.
struct LoopKeys {
  Values t;  // m + 1 values
  std::size_t m;
  double length() const { return t[m]; }
  // Key j for j in [-1, m + 1].
  double key(std::ptrdiff_t j) const {
    if (j < 0) return t[m - 1] - length();
    if (static_cast<std::size_t>(j) > m) return length() + t[1];
    return t[static_cast<std::size_t>(j)];
  }
  // Index of the point of key j.
  std::size_t point(std::ptrdiff_t j) const {
    const auto mm = static_cast<std::ptrdiff_t>(m);
    return static_cast<std::size_t>(((j % mm) + mm) % mm);
  }
};

LoopKeys loop_keys(std::span<const Point> p, std::size_t m) { return {loop_lengths(p, m), m}; }

// How many positions and their spacing.
struct Grid {
  std::size_t count;
  double step;
};

Grid loop_grid(const ResamplingMethod& method, double length) {
  if (const auto* by_count = std::get_if<ByNumberPoints>(&method)) {
    const std::size_t count = by_count->number_points;
    if (count == 0) fail("a loop is resampled to at least one point");
    return {count, length / static_cast<double>(count)};
  }
  const double d = std::get<BySamplingDistance>(method).sampling_distance;
  if (!(d > 0.0) || !std::isfinite(d)) fail("a loop's sampling distance is positive and finite");
  // Positions k·d below the length: k = 0 .. q - 1 when q·d reaches it, else .. q.
  const double q = std::floor(length / d);
  if (!(q < 1e18)) fail("capacity overflow");
  const auto whole = static_cast<std::size_t>(q);
  return {static_cast<double>(whole) * d >= length ? std::max<std::size_t>(whole, 1) : whole + 1,
          d};
}

// Samples every sequence of `columns` (one value per loop point) at the grid's positions.
std::vector<Values> sample_loop(const LoopKeys& keys,
                                const std::vector<std::span<const double>>& columns,
                                const Grid& grid, InterpolationMethod interpolation) {
  std::vector<Values> out;
  out.reserve(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) out.push_back(uninitialized<double>(grid.count));
  const bool linear = interpolation == InterpolationMethod::Linear;
  std::size_t r = 0;  // segment [t_r, t_{r+1}) holding the position
  InterruptPoll poll;
  for (std::size_t k = 0; k < grid.count; ++k) {
    poll.tick();
    const double p = static_cast<double>(k) * grid.step;
    // The last segment whose start reaches p (the last of equal keys, so never an empty one).
    while (r + 1 < keys.m && keys.t[r + 1] <= p) ++r;
    const double t0 = keys.t[r];
    const double t1 = keys.t[r + 1];
    if (!(t1 > t0)) {  // a loop of no length: every position is the first point
      for (std::size_t c = 0; c < columns.size(); ++c) out[c][k] = columns[c][0];
      continue;
    }
    const double u = std::min((p - t0) / (t1 - t0), 1.0);
    const auto ri = static_cast<std::ptrdiff_t>(r);
    const std::size_t i0 = keys.point(ri);
    const std::size_t i1 = keys.point(ri + 1);
    if (linear) {
      for (std::size_t c = 0; c < columns.size(); ++c)
        out[c][k] = linear_value(u, columns[c][i0], columns[c][i1]);
      continue;
    }
    const double tp = keys.key(ri - 1);
    const double t2 = keys.key(ri + 2);
    const std::size_t ip = keys.point(ri - 1);
    const std::size_t i2 = keys.point(ri + 2);
    const Hermite h(u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto& v = columns[c];
      out[c][k] = catmull_rom_value(h, tp, t0, t1, t2, v[ip], v[i0], v[i1], v[i2]);
    }
  }
  return out;
}

}  // namespace

Path2D resampled_loop(const Path2D& path, const ResamplingMethod& method,
                      InterpolationMethod interpolation) {
  const std::size_t m = loop_size(path);
  if (m < 2) return path.clone();
  const LoopKeys keys = loop_keys(path.points, m);
  const Grid grid = loop_grid(method, keys.length());
  const std::size_t per_sample = sizeof(double) * (2 + path.associated_values.size());
  check_capacity<double>(grid.count);
  check_memory(grid.count, per_sample);

  // The coordinates are read from the points (never from the path's caches, which this call
  // does not own).
  Values x = uninitialized<double>(m);
  Values y = uninitialized<double>(m);
  for (std::size_t i = 0; i < m; ++i) {
    x[i] = path.points[i][0];
    y[i] = path.points[i][1];
  }
  std::vector<std::span<const double>> columns{x, y};
  for (const Values& v : path.associated_values) columns.emplace_back(v);
  std::vector<Values> sampled = sample_loop(keys, columns, grid, interpolation);

  Points points = uninitialized<Point>(grid.count);
  for (std::size_t k = 0; k < grid.count; ++k) points[k] = {sampled[0][k], sampled[1][k]};
  Path2D result = Path2D::from_points(std::move(points));
  for (std::size_t c = 2; c < sampled.size(); ++c)
    result.associated_values.push_back(std::move(sampled[c]));
  return result;
}

}  // namespace tg::loops
