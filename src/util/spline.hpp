// Interpolation of values over a parameter (the path length): linear or Catmull-Rom.
//
// `make_spline` turns parameters t and values v into keys (t_i, v_i) sorted by t and adds three
// keys: (-1.0, v_0) in front and (t_last + 0.01, v_last), (t_last + 0.02, v_last) behind, so
// that the cubic interpolant has the neighbours it needs on the first and the last segment and
// positions slightly beyond t_last still evaluate to the last value.
//
// Key order: ascending t, stable (keys with equal t keep their input order). A NaN parameter
// counts as greater than every number, so such keys end up last (still in input order) and the
// search never lands on them. Adding a key behaves exactly like appending it and sorting again.
//
// Evaluation at p: the segment starts at the largest key index i with t_i <= p (the last of
// several equal parameters, so a segment never has zero length); there is no value before the
// first key, at or beyond the last key and, for Catmull-Rom, on the first segment and the last
// two segments. A NaN p fails with the missing-value failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/linspace.hpp"
#include "util/memory.hpp"

namespace tg {

enum class SplineKind : std::uint8_t { Linear, CatmullRom };

struct SplineKey {
  double t;
  double value;
};

struct KeySpline {
  std::vector<SplineKey> keys;  // ascending t
  SplineKind kind;

  // The interpolant at p, or nothing where it is not defined.
  std::optional<double> evaluate(double p) const;
};

// Keys (t[i], values[i]) for i below the shorter length, sorted, plus the three added keys (the
// trailing two take the last element of t and of values, whatever the lengths). An empty values
// or t fails.
KeySpline make_spline(std::span<const double> t, std::span<const double> values, SplineKind kind);

// The splines make_spline(t, values, kind) of several value sequences over one t, evaluated at
// many positions. The key order is worked out once from t and shared; when t is already in key
// order (path lengths always are) the keys are read from t and the values in place, without a
// sort or a copy. Each position is searched by galloping forward from the previous one, so
// ascending positions cost time linear in the key and position counts. Results are identical
// to building each spline with make_spline and calling evaluate at each position in order,
// including the failure for a NaN position. `t` must outlive the sampler.
class SplineSampler {
 public:
  SplineSampler(std::span<const double> t, SplineKind kind);  // t must not be empty

  // make_spline(t, values, kind) at every position, in order; `fallback` where it has no value.
  BulkVector<double> sample(std::span<const double> values, const LinspaceGrid& positions,
                            double fallback) const;

  // Two sequences at the same positions, as pairs (first, second): the points of a path.
  BulkVector<std::array<double, 2>> sample_pairs(std::span<const double> first,
                                                 std::span<const double> second,
                                                 const LinspaceGrid& positions,
                                                 double fallback) const;

 private:
  struct InPlaceKeys;
  struct TableKeys;
  template <std::size_t K, class Emit>
  void run(const std::array<std::span<const double>, K>& values, const LinspaceGrid& positions,
           double fallback, Emit emit) const;
  template <class Keys, std::size_t K, class Emit>
  void run_on(const Keys& keys, const std::array<typename Keys::Sequence, K>& values,
              const LinspaceGrid& positions, double fallback, Emit emit) const;

  std::span<const double> t_;
  SplineKind kind_;
  // Key order when t is not already in it: the parameters and, for every key, the index of its
  // value in the sequence, or kFirst / kLast for the added keys. Empty otherwise.
  std::vector<double> key_t_;
  std::vector<std::size_t> slots_;
  static constexpr std::size_t kFirst = static_cast<std::size_t>(-2);
  static constexpr std::size_t kLast = static_cast<std::size_t>(-1);
};

}  // namespace tg
