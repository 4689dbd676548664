// The path record: points, coordinates, lazily filled derived quantities and associated values.
//
// Points, x and y never change once a record has been handed out. Records own all their data;
// copies are explicit and deep (`clone`).
//
// Caches (x and y of a path built from points, and the derived quantities) fill once, through
// const access: a getter computes its value aside, then publishes it only if the cache is still
// empty; if another call published one meanwhile, it drops its own and returns the published
// one. A published value lives, unchanged at the same address, until the record dies. The
// interpreter lock serialises every access (no locks here), but other threads run while a
// computation polls for Ctrl-C (on PyPy the poll runs Python code): a reference that any call
// took into the record therefore stays valid for the whole call, whatever other threads fill
// meanwhile. An interrupted computation leaves its cache empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "path2d/points.hpp"
#include "path2d/selectors.hpp"

namespace tg {

namespace box_qp {
enum class Status;  // the solver's outcome (numeric/box_qp.hpp)
}

// Result of projecting a point onto a path.
struct Projection {
  std::size_t index;  // start of the segment holding the foot point (0 / n-1 at the ends)
  Point point;        // the foot point
  double parameter;   // position on the segment, in [0, 1)
  double distance;    // from the query point to the foot point
};

// A run of points [start, end) with the curvature of the circle fitted to them.
struct ArcSegment {
  std::size_t start;
  std::size_t end;
  double curvature;
};

class Path2D {
 public:
  Points points;

  // The x and y coordinate sequences. A path built from points holds no copy of its coordinates
  // until they are read: x() and y() then fill them from the points, as they would have been
  // stored at construction, so the difference shows only in timing and memory.
  const Values& x() const;
  const Values& y() const;

 private:
  mutable std::optional<Values> x_;
  mutable std::optional<Values> y_;
  mutable std::optional<Values> path_length_per_point_;
  mutable std::optional<Values> orientation_;
  mutable std::optional<Points> unit_tangent_vector_;
  mutable std::optional<Values> curvature_;

 public:
  // Associated values: every sequence has one value per point, and its handle is its index
  // here. An operation that builds a new path carries them over in one of these ways, each of
  // which keeps that invariant and the handles:
  //
  //   copy of the path (clone)            exact copy
  //   path built from points              none; the new record starts without sequences
  //   resampling                          every sequence interpolated over the path length,
  //                                       evaluated at the sample positions (resampled_path)
  //   cutting a range (sub-paths)         an index block, framed by values interpolated on the
  //                                       segments of the cut's end points (sub_path)
  //   removing points (repairs)           the values at the removed indices dropped
  //                                       (repair_corrupted_point_order)
  std::vector<Values> associated_values;

  Path2D() = default;
  Path2D(Path2D&&) noexcept = default;
  Path2D& operator=(Path2D&&) noexcept = default;
  Path2D(const Path2D&) = delete;  // copies are deep and explicit: clone()
  Path2D& operator=(const Path2D&) = delete;

  static Path2D from_points(Points points);
  static Path2D from_coordinates(Values x, Values y);
  Path2D clone() const;

  std::size_t size() const noexcept { return points.size(); }
  // Bytes of the sequences the record holds now (points, coordinates, caches, values).
  std::size_t heap_bytes() const noexcept;

  // Cache getters: fill on first use, then return the kept sequence.
  const Values& path_length_per_point() const;
  const Values& orientation() const;
  const Points& unit_tangent_vector() const;
  const Values& curvature() const;
  double length() const;

  // Cache states, for the text rendering (nullptr while empty).
  const Values* path_length_per_point_if_filled() const { return ptr(path_length_per_point_); }
  const Values* orientation_if_filled() const { return ptr(orientation_); }
  const Points* unit_tangent_vector_if_filled() const { return ptr(unit_tangent_vector_); }
  const Values* curvature_if_filled() const { return ptr(curvature_); }

  // Associated values (associated_values.cpp). Returns the handle, or the refusal message.
  std::variant<std::size_t, std::string> add_associated_values(Values values);
  const Values* associated_values_at(std::size_t handle) const;  // nullptr for an invalid handle

  // Projection and sub-paths (projection/).
  std::optional<Projection> nearest_projection(Point point, double epsilon) const;
  std::optional<double> path_length_from_point(Point point, double epsilon) const;
  std::optional<Path2D> sub_path(std::optional<Point> start, std::optional<Point> end,
                                 double epsilon) const;

  // Resampling (resampling/).
  Path2D resampled_path(const ResamplingMethod& method, InterpolationMethod interpolation,
                        double epsilon) const;

  // Smoothing (smoothing/).
  // `status`, when given, receives the solver's outcome (as elastic_band() in
  // smoothing/elastic_band.hpp).
  std::optional<Path2D> smoothed_path_elastic_band(double max_deviation, ElasticBandMethod method,
                                                   box_qp::Status* status = nullptr) const;
  Path2D smoothed_path_chaikin(std::uint64_t num_iterations) const;

  // Arc segments and circle-fit curvature (arcs/).
  std::vector<ArcSegment> find_circle_segments(std::size_t start, std::size_t end,
                                               double max_rmse) const;
  Values compute_circle_fit_curvature(double max_rmse) const;

  // Point order corruption (point_order/).
  std::vector<std::size_t> detect_corrupted_point_order(double sus_angle) const;
  Path2D repair_corrupted_point_order(double sus_angle) const;

 private:
  template <class T>
  static const T* ptr(const std::optional<T>& o) {
    return o ? &*o : nullptr;
  }
  // Publishes a value computed aside into an empty cache, or keeps the value already there
  // (see the comment at the top); returns the cache's value.
  template <class T>
  static const T& fill_once(std::optional<T>& cache, T&& computed) {
    if (!cache) cache.emplace(std::move(computed));
    return *cache;
  }
};

}  // namespace tg
