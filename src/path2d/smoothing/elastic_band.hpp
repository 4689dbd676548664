// The elastic band: the points that minimise the sum of squared second differences while each
// may move only within its bound, found as a convex quadratic program over a box.
#pragma once

#include <optional>
#include <span>

#include "path2d/points.hpp"
#include "path2d/selectors.hpp"

namespace tg {

namespace box_qp {
enum class Status;  // the solver's outcome (numeric/box_qp.hpp)
}

// The band through `points`. Open (closed = false): the first and the last point stay where they
// are and the second differences run along the path; a path without points fails as an index
// out of bounds. Closed: the last point is joined to the first, the second differences are
// taken cyclically and every point may move (a closed path of fewer than three points stays).
// A point that may move stays within the square of half-side `max_deviation` around it
// (SquareBounds), or moves along its normal (sin theta_i, -cos theta_i) by at most
// |max_deviation| (OrthogonalBounds), theta_i being `direction[i]`, which is read for those
// points only. Nothing when a coordinate or the deviation is not finite, when the bounds are
// empty (a negative SquareBounds deviation) or when the solver does not certify the optimum.
// `status`, when given, receives the solver's outcome (Solved where no program was needed,
// InvalidData where none can be posed).
std::optional<Points> elastic_band(std::span<const Point> points, std::span<const double> direction,
                                   double max_deviation, ElasticBandMethod method, bool closed,
                                   box_qp::Status* status = nullptr);

}  // namespace tg
