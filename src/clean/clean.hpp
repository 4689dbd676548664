// Cleaning recorded tracks: repeated and non-finite points, time order, impossible jumps, stops.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "path2d/record/path2d.hpp"

namespace tg::clean {

using Indices = BulkVector<std::size_t>;

// A new path of the points at `kept` (in that order), each associated value sequence taken at
// the same indices (same handles). Indices beyond the path are an internal failure.
Path2D take(const Path2D& path, std::span<const std::size_t> kept);

// The indices of the points kept when every non-finite point is dropped, and every point within
// `tolerance` (Euclidean distance; 0.0: equal) of the last kept point. The first finite point is
// always kept.
Indices unrepeated_indices(std::span<const Point> points, double tolerance);

struct TrackOptions {
  std::optional<double> max_speed;   // drop a fix faster than this from the last kept one
  std::optional<double> stop_speed;  // report stops below this speed
  double min_stop_duration = 0.0;
};

struct Track {
  Path2D path;               // the kept fixes, the times as its last associated value sequence
  std::size_t times_handle;  // handle of the times in `path`
  Indices kept;              // input index of every kept fix
  Values times;
  Values speed;                                            // per kept fix, from its neighbours
  std::vector<std::pair<std::size_t, std::size_t>> stops;  // inclusive index ranges of `path`
};

// Sorts the fixes by time (stably), drops fixes with a non-finite time or position, with the
// time of the fix kept before them, at its position, or needing more than max_speed from it
// (from the last time the track was seen at that position: repeats of it count).
// `times` has one value per point (an internal failure otherwise).
Track clean_track(const Path2D& path, std::span<const double> times, const TrackOptions& options);

// Smallest and largest finite coordinates, over the points whose both coordinates are finite.
struct Bounds {
  double min_x, max_x, min_y, max_y;
  std::size_t finite;  // how many points were counted
};
Bounds finite_bounds(std::span<const Point> points);

}  // namespace tg::clean
