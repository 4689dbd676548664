// Values that select how an operation works. Plain data; the Python classes wrap them.
#pragma once

#include <cstdint>
#include <variant>

namespace tg {

enum class InterpolationMethod : std::uint8_t { Cubic = 0, Linear = 1 };

enum class ElasticBandMethod : std::uint8_t { SquareBounds = 0, OrthogonalBounds = 1 };

struct ByNumberPoints {
  std::uint64_t number_points;
};

struct BySamplingDistance {
  double sampling_distance;
  bool drop_last;
};

// Variant index is the tag: 0 ByNumberPoints, 1 BySamplingDistance.
using ResamplingMethod = std::variant<ByNumberPoints, BySamplingDistance>;

}  // namespace tg
