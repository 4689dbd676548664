// The loops behind two of the record's derived quantities, computed in blocks that fit the
// cache (the record's getters store what these return).
#pragma once

#include <cstddef>
#include <span>

#include "path2d/points.hpp"

namespace tg {

// The heading at every point: atan2 of the forward difference at the first point, of the
// backward difference at the last one and of the chord between the neighbours in between;
// [0.0] for a single point.
Values headings(const Points& points);

// The parametric curvature at the first n points, with the gradients taken over the whole of x
// and y (n <= min(x.size(), y.size())): (x' y'' - x'' y') / pow(x'^2 + y'^2, 1.5), where ' is
// compute_differences.
Values parametric_curvature(std::span<const double> x, std::span<const double> y, std::size_t n);

}  // namespace tg
