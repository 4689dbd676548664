// Resampling: the path evaluated at evenly spaced path-length positions, linearly or with
// Catmull-Rom interpolation; associated values are resampled alongside.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "numeric/linspace.hpp"
#include "numeric/spline.hpp"
#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"
#include "runtime/memory.hpp"

namespace tg {

namespace {

// q converted to a count with saturation (NaN and negative give 0), plus one; the largest
// count wraps to 0.
std::size_t grid_count(double q) {
  std::size_t c = 0;
  if (q >= 18446744073709551616.0)
    c = std::numeric_limits<std::size_t>::max();
  else if (q >= 0.0)
    c = static_cast<std::size_t>(q);
  return c + 1;
}

// Positions along the path (path lengths) at which the new path is evaluated, computed as they
// are read. `per_sample` is the memory every sample costs in the result, checked against the
// machine before anything is allocated.
LinspaceGrid sample_positions(const ResamplingMethod& method, double length, double epsilon,
                              std::size_t per_sample) {
  if (const auto* by_count = std::get_if<ByNumberPoints>(&method)) {
    const std::size_t count = by_count->number_points;
    check_capacity<double>(count);
    check_memory(count, per_sample);
    return LinspaceGrid(length, count);
  }
  const auto& by_distance = std::get<BySamplingDistance>(method);
  const double s = by_distance.sampling_distance;
  const double q = std::floor(length / s);
  const std::size_t count = grid_count(q);
  const double grid_end = s * q;
  // No grid can be made from a distance with a minus sign (negative numbers, -0.0, -infinity),
  // nor where s·q is NaN (a NaN or infinite distance, 0.0 on a path of length 0, a path length
  // that is NaN): the position that must be present is missing. A negative distance would
  // otherwise give a position beyond the path and a made-up point (0.0, 0.0). A count that
  // wrapped to 0 (0.0 on a path of positive length, L / s beyond the largest count) fails as
  // zero points do, in the grid.
  if (count != 0 && (std::signbit(s) || std::isnan(grid_end))) fail(missing_value_message);
  const bool append = !by_distance.drop_last && std::fabs(grid_end - length) > epsilon;
  check_capacity<double>(count);
  check_memory(count, per_sample);
  return LinspaceGrid(grid_end, count, append ? std::optional<double>(length) : std::nullopt);
}

// Every sequence interpolated over the path length per point of the input path (the key layout
// `sampler` shares with the coordinates) and evaluated at `positions` in order; 0.0 where the
// interpolant has no value.
std::vector<Values> resampled_associated_values(const std::vector<Values>& sequences,
                                                const SplineSampler& sampler,
                                                const LinspaceGrid& positions) {
  std::vector<Values> result;
  result.reserve(sequences.size());
  for (const Values& v : sequences) result.push_back(sampler.sample(v, positions, 0.0));
  return result;
}

}  // namespace

Path2D Path2D::resampled_path(const ResamplingMethod& method, InterpolationMethod interpolation,
                              double epsilon) const {
  if (points.size() < 2) return clone();
  const SplineKind kind =
      interpolation == InterpolationMethod::Linear ? SplineKind::Linear : SplineKind::CatmullRom;
  const Values& t = path_length_per_point();

  // Each sample becomes a point and one value per sequence.
  const std::size_t per_sample = sizeof(double) * (2 + associated_values.size());
  const SplineSampler sampler(t, kind);
  const LinspaceGrid positions = sample_positions(method, t.back(), epsilon, per_sample);

  // The new path is built from its points (empty caches, no associated values yet).
  Path2D result = from_points(sampler.sample_pairs(x(), y(), positions, 0.0));
  result.associated_values = resampled_associated_values(associated_values, sampler, positions);
  return result;
}

}  // namespace tg
