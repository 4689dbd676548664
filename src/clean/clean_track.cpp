// Cleaning a time-stamped track.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "clean/clean.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg::clean {

namespace {

double distance(const Point& a, const Point& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// The input indices of the usable fixes (finite time and position) in time order, ties in input
// order. Tracks are mostly in order already: then no sort is needed.
Indices time_order(std::span<const Point> points, std::span<const double> times) {
  Indices order;
  order.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::isfinite(times[i]) && std::isfinite(points[i][0]) && std::isfinite(points[i][1]))
      order.push_back(i);
  }
  const auto earlier = [&](std::size_t a, std::size_t b) { return times[a] < times[b]; };
  if (!std::is_sorted(order.begin(), order.end(), earlier))
    std::stable_sort(order.begin(), order.end(), earlier);
  return order;
}

// Speed at every kept fix: the path to its neighbours over their time apart (one-sided at the
// ends; NaN for a single fix).
Values speeds(std::span<const Point> p, const Values& t) {
  const std::size_t n = p.size();
  Values v = uninitialized<double>(n);
  if (n < 2) {
    std::fill(v.begin(), v.end(), std::nan(""));
    return v;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = i == 0 ? 0 : i - 1;
    const std::size_t b = i + 1 == n ? i : i + 1;
    double d = 0.0;
    if (a < i) d += distance(p[a], p[i]);
    if (b > i) d += distance(p[i], p[b]);
    v[i] = d / (t[b] - t[a]);
  }
  return v;
}

std::vector<std::pair<std::size_t, std::size_t>> find_stops(const Values& speed, const Values& t,
                                                            double stop_speed,
                                                            double min_duration) {
  std::vector<std::pair<std::size_t, std::size_t>> stops;
  const std::size_t n = speed.size();
  for (std::size_t i = 0; i < n;) {
    if (!(speed[i] < stop_speed)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < n && speed[j + 1] < stop_speed) ++j;
    if (t[j] - t[i] >= min_duration) stops.emplace_back(i, j);
    i = j + 1;
  }
  return stops;
}

}  // namespace

Track clean_track(const Path2D& path, std::span<const double> times, const TrackOptions& options) {
  const std::span<const Point> p(path.points);
  if (times.size() != p.size()) fail("one time per point is needed");
  const Indices order = time_order(p, times);

  Indices kept;
  kept.reserve(order.size());
  // When the fix was last seen at the last kept position: a repeat is dropped but shows that it
  // was still there, so a jump away from it is measured from then (a false fix in the middle of
  // a stop must not pass as a slow move over the whole stop).
  double seen_there = 0.0;
  InterruptPoll poll;
  for (const std::size_t i : order) {
    poll.tick();
    if (!kept.empty()) {
      const std::size_t last = kept.back();
      if (!(times[i] > times[last])) continue;
      if (p[i] == p[last]) {
        seen_there = times[i];
        continue;
      }
      if (options.max_speed &&
          !(distance(p[last], p[i]) <= *options.max_speed * (times[i] - seen_there)))
        continue;
    }
    kept.push_back(i);
    seen_there = times[i];
  }

  Path2D cleaned = take(path, kept);
  Values kept_times = uninitialized<double>(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) kept_times[k] = times[kept[k]];
  const std::size_t handle = cleaned.associated_values.size();
  cleaned.associated_values.push_back(kept_times);

  Values speed = speeds(cleaned.points, kept_times);
  std::vector<std::pair<std::size_t, std::size_t>> stops;
  if (options.stop_speed)
    stops = find_stops(speed, kept_times, *options.stop_speed, options.min_stop_duration);
  return Track{std::move(cleaned),    handle,           std::move(kept),
               std::move(kept_times), std::move(speed), std::move(stops)};
}

}  // namespace tg::clean
