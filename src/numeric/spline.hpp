// Interpolation of values over a parameter (the path length): linear or Catmull-Rom.
//
// The interpolant of values v over parameters t has the keys (t_i, v_i) and three more:
// (-1.0, v_0) in front and (t_last + 0.01, v_last), (t_last + 0.02, v_last) behind, so that the
// cubic interpolant has the neighbours it needs on the first and the last segment and positions
// slightly beyond t_last still evaluate to the last value. Where t_last is so large that adding
// 0.01 or 0.02 rounds back (2^46 and more), the trailing keys are the next representable
// numbers above t_last instead, so that they still lie behind it.
//
// The parameters must be in key order: ascending, with a NaN counting as greater than every
// number (so NaN parameters can only come last, and the search never lands on them), and the
// first one above -1. Path lengths per point always are: they start at 0 and never decrease,
// and once a NaN appears every later length is NaN.
//
// Evaluation at p: the segment starts at the largest key index i with t_i <= p (the last of
// several equal parameters, so a segment never has zero length); there is no value before the
// first key, at or beyond the last key and, for Catmull-Rom, on the first segment and the last
// two segments. A NaN p fails with the missing-value failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/linspace.hpp"
#include "runtime/memory.hpp"

namespace tg {

enum class SplineKind : std::uint8_t { Linear, CatmullRom };

// The interpolants of several value sequences over one t, evaluated at many positions. The
// keys are read from t and the values in place, without a sort or a copy. Each position is
// searched by galloping forward from the previous one, so ascending positions cost time linear
// in the key and position counts. `t` must outlive the sampler.
class SplineSampler {
 public:
  // t must not be empty and must be in key order; an internal failure where its ends are not
  // (the keys between them are not checked one by one).
  SplineSampler(std::span<const double> t, SplineKind kind);

  // The interpolant of `values` at every position, in order; `fallback` where it has no value.
  // `values` holds at least one value per parameter; its last element is the trailing keys'.
  BulkVector<double> sample(std::span<const double> values, const LinspaceGrid& positions,
                            double fallback) const;

  // Two sequences at the same positions, as pairs (first, second): the points of a path.
  BulkVector<std::array<double, 2>> sample_pairs(std::span<const double> first,
                                                 std::span<const double> second,
                                                 const LinspaceGrid& positions,
                                                 double fallback) const;

 private:
  template <std::size_t K, class Emit>
  void run(const std::array<std::span<const double>, K>& values, const LinspaceGrid& positions,
           double fallback, Emit emit) const;

  std::span<const double> t_;
  SplineKind kind_;
};

}  // namespace tg
