// Curvature over path length: a local cubic fit of x(s) and y(s), with s the cumulative chord
// length, around every point.
#pragma once

#include <span>

#include "path2d/points.hpp"

namespace tg {

// The fit's weights are 1 - (u / h)^2 for a point u metres of path length away, with
// h = kHalfWidthPerScale · scale: as noisy as an evenly weighted fit over `scale`, and less
// biased on curves.
inline constexpr double kHalfWidthPerScale = 0.56;

// Signed curvature (+ left) at every point, in the inverse unit of the coordinates. The fit
// holds at least four distinct positions (the window widens where the points are sparser);
// repeated points share one position and one value. A path with a single distinct position
// gives NaN everywhere, one with two gives 0.0, one with three a quadratic fit. `scale` must
// be positive and finite and the points finite (an internal failure otherwise).
Values curvature_along(std::span<const Point> points, double scale);

}  // namespace tg
