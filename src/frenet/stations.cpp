// From stations back to the plane, and values carried along the path.
#include <cmath>
#include <limits>

#include "frenet/frame.hpp"
#include "runtime/interrupt.hpp"

namespace tg::frenet {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Runs `emit(i, position)` for every station s[i] that is not NaN, `skip(i)` for the NaN ones.
// Returns the index of the first refused station: infinite, or outside [0, length] on an open
// path (a loop wraps finite stations into [0, length)).
template <class Emit, class Skip>
std::optional<std::size_t> for_each_station(const Frame& frame, std::span<const double> s,
                                            Emit&& emit, Skip&& skip) {
  const double length = frame.length();
  const std::span<const double> st = frame.stations();
  // The segment of the last station and its station range [low, high): a station in it (the
  // common case for stations in order) needs no search and no other check. The range starts
  // empty.
  std::size_t segment = 0;
  double low = 0.0, high = 0.0;
  InterruptPoll poll;
  std::size_t block_end = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == block_end) {
      // A poll per block of stations, outside the work on each.
      constexpr std::size_t block = 8192;
      poll.tick(block);
      block_end = i + std::min(block, s.size() - i);
    }
    double station = s[i];
    if (low <= station && station < high) {
      emit(i, PathPosition{segment, (station - low) / (high - low)});
      continue;
    }
    if (std::isnan(station)) {
      skip(i);
      continue;
    }
    if (!std::isfinite(station)) return i;
    if (frame.closed()) {
      if (station < 0.0 || station >= length) {
        station = std::fmod(station, length);
        if (station < 0.0) station += length;  // may round up to length: the loop's end
      }
    } else if (!(station >= 0.0 && station <= length)) {
      return i;
    }
    // Stations in order mostly move on to the next segment; others are found from the coarse
    // index.
    const PathPosition at =
        segment + 2 < st.size() && st[segment + 1] <= station && station < st[segment + 2]
            ? PathPosition{segment + 1,
                           (station - st[segment + 1]) / (st[segment + 2] - st[segment + 1])}
            : frame.position_near(station);
    segment = at.segment;
    low = st[segment];
    high = st[segment + 1];
    emit(i, at);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> Frame::to_cartesian(std::span<const double> s, std::span<const double> d,
                                               std::span<Point> out) const {
  // The segment's left normal, kept while stations stay on one segment (stations in order).
  std::size_t normal_of = static_cast<std::size_t>(-1);
  double nx = 0.0, ny = 0.0;
  return for_each_station(
      *this, s,
      [&](std::size_t i, PathPosition at) {
        const Point& a = points_[at.segment];
        const Point& b = points_[at.segment + 1];
        const double dx = b[0] - a[0];
        const double dy = b[1] - a[1];
        if (at.segment != normal_of) {
          const double length = std::sqrt(dx * dx + dy * dy);
          nx = -dy / length;
          ny = dx / length;
          normal_of = at.segment;
        }
        const double x = at.t == 1.0 ? b[0] : a[0] + at.t * dx;
        const double y = at.t == 1.0 ? b[1] : a[1] + at.t * dy;
        out[i] = Point{x + d[i] * nx, y + d[i] * ny};
      },
      [&](std::size_t i) {
        out[i] = Point{nan, nan};
      });
}

std::optional<std::size_t> Frame::values_at(std::span<const double> s,
                                            std::span<const double> values,
                                            std::span<double> out) const {
  return for_each_station(
      *this, s,
      [&](std::size_t i, PathPosition at) {
        // The closing vertex of a loop carries the first point's value.
        const std::size_t next = at.segment + 1 == given_ ? 0 : at.segment + 1;
        const double v0 = values[at.segment];
        const double v1 = values[next];
        out[i] = at.t == 1.0 ? v1 : v0 + at.t * (v1 - v0);
      },
      [&](std::size_t i) { out[i] = nan; });
}

}  // namespace tg::frenet
