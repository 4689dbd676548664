// How path-producing operations carry the associated values over to the path they produce.
//
// Every associated value sequence has one value per point. An operation that builds a new path
// picks one treatment, which keeps that invariant and the handles (the order of the sequences):
//
//   copy of the path (clone)            exact copy; nothing to call here
//   path built from points              none; the new record starts without sequences
//   resampling                          resampled_associated_values: every sequence interpolated
//                                       over the path length, evaluated at the sample positions
//   cutting a range (sub-paths)         an index block, framed by values interpolated on the
//                                       segments of the cut's end points (Path2D::sub_path)
//   removing points (repairs)           the values at the removed indices dropped
//                                       (Path2D::repair_corrupted_point_order)
//
// Adding and reading sequences are the record's own operations (Path2D::add_associated_values,
// Path2D::associated_values_at).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "path2d/mod/path2d.hpp"
#include "util/spline.hpp"

namespace tg {

// Every sequence interpolated over `path_length` (the path length per point of the input path)
// and evaluated at `positions` in order; 0.0 where the interpolant has no value. `sampler` is
// the shared key layout over `path_length` with the interpolation of the coordinates.
std::vector<Values> resampled_associated_values(const std::vector<Values>& sequences,
                                                const SplineSampler& sampler,
                                                const LinspaceGrid& positions);

}  // namespace tg
