// How path-producing operations carry the associated values over to the path they produce.
//
// Every associated value sequence has one value per point. An operation that builds a new path
// picks one treatment, which keeps that invariant and the handles (the order of the sequences):
//
//   copy of the path (clone)            exact copy; nothing to call here
//   path built from points              none; the new record starts without sequences
//   resampling                          resampled_associated_values: every sequence interpolated
//                                       over the path length, evaluated at the sample positions
//   cutting a range (sub-paths)         cut_associated_values: an index block, optionally framed
//                                       by values interpolated on a segment
//   removing points (repairs)           erase_associated_values: drop the values at the indices
//
// Adding and reading sequences are the record's own operations (Path2D::add_associated_values,
// Path2D::associated_values_at).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "path2d/mod/path2d.hpp"
#include "util/spline.hpp"

namespace tg {

// A position on the segment from point `index` to point `index + 1`, as a fraction of it.
struct SegmentPosition {
  std::size_t index;
  double parameter;
};

// Value of sequence v at a segment position: (v[i+1] - v[i]) * parameter + v[i]. At the last
// index, where there is no segment, it is v[i] itself.
double value_at(const Values& v, SegmentPosition at);

// The cut of every sequence: the value at `head` (if given), then the block [first, last) of
// indices, then the value at `tail` (if given). The caller decides from the points which of the
// framing values exist; the same choice then applies to every sequence.
struct ValueCut {
  std::optional<SegmentPosition> head;
  std::size_t first = 0;
  std::size_t last = 0;
  std::optional<SegmentPosition> tail;
};
std::vector<Values> cut_associated_values(const std::vector<Values>& sequences, const ValueCut& cut);

// Every sequence interpolated over `path_length` (the path length per point of the input path)
// and evaluated at `positions` in order; 0.0 where the interpolant has no value. `sampler` is
// the shared key layout over `path_length` with the interpolation of the coordinates.
std::vector<Values> resampled_associated_values(const std::vector<Values>& sequences,
                                                const SplineSampler& sampler,
                                                const LinspaceGrid& positions);

// Removes the values at `indices` (strictly ascending) from every sequence, in place.
void erase_associated_values(std::vector<Values>& sequences, std::span<const std::size_t> indices);

}  // namespace tg
