// Values that select how an operation works. Plain data; the Python classes wrap them.
#pragma once

#include <cstdint>
#include <variant>

namespace tg {

enum class InterpolationMethod : std::uint8_t { Cubic = 0, Linear = 1 };

enum class ElasticBandMethod : std::uint8_t { SquareBounds = 0, OrthogonalBounds = 1 };

struct ByNumberPoints {
  std::uint64_t number_points;
  bool operator==(const ByNumberPoints&) const = default;
};

struct BySamplingDistance {
  double sampling_distance;
  bool drop_last;
  bool operator==(const BySamplingDistance&) const = default;
};

// Variant index is the tag: 0 ByNumberPoints, 1 BySamplingDistance. Two methods are equal when
// they have the same tag and equal members (numbers compared as numbers: a NaN distance equals
// nothing).
using ResamplingMethod = std::variant<ByNumberPoints, BySamplingDistance>;

}  // namespace tg
