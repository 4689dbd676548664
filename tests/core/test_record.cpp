// The path record: constructors, the four derived quantities, their caches, clone, associated
// values, and the checked accessors every core operation relies on.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "helpers.hpp"
#include "numeric/differences.hpp"

namespace tg::test {
namespace {

// Tests the path record and its helpers. It checks compute_differences and the four derived
// quantities on small paths, then from_coordinates with uneven inputs and the lazily filled caches
// with their _if_filled views. It also checks that clone copies each cache in its state and that
// add_associated_values returns handles or a refusal message. Last come the checked helpers at,
// expect and check_capacity, whose failures carry a message and source location.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST_CASE("compute_differences: one-sided at the ends, central inside") {
  struct Case {
    Values in, out;
  };
  // One-sided differences at the ends and half the central difference inside. For 0, 1, 4, 9 the
  // ends give 1 - 0 = 1 and 9 - 4 = 5, and the inner points (4 - 0) / 2 = 2 and (9 - 1) / 2 = 4; a
  // single value gives 0.
  const Case cases[] = {
      {{}, {}},
      {values_of({4.0}), values_of({0.0})},
      {values_of({1.0, 4.0}), values_of({3.0, 3.0})},
      {values_of({0.0, 1.0, 4.0, 9.0}), values_of({1.0, 2.0, 4.0, 5.0})},
  };
  for (const Case& c : cases) CHECK(same_values(compute_differences(c.in), c.out));
}

TEST_CASE("derived quantities of small paths") {
  const double diagonal = std::atan2(1.0, 1.0);
  struct Case {
    const char* name;
    Path2D path;
    Values lengths, orientation;
    Points tangents;
    Values curvature;
  };
  // The right angle's values follow from those differences. At the middle point x' = y' = 0.5, so
  // the tangent is (0.5, 0.5) normalised and the curvature 0.5 / 0.5^1.5; at the ends the speed is
  // 1 and the curvature 0.5. One point has NaN tangent and curvature but length and orientation 0.
  Case cases[] = {
      {"empty", Path2D::from_points({}), {}, {}, {}, {}},
      {"one point", path_of({{2, 3}}), values_of({0.0}), values_of({0.0}), points_of({{nan, nan}}),
       values_of({nan})},
      {"two points", path_of({{0, 0}, {3, 4}}), values_of({0.0, 5.0}),
       values_of({std::atan2(4.0, 3.0), std::atan2(4.0, 3.0)}), points_of({{0.6, 0.8}, {0.6, 0.8}}),
       values_of({0.0, 0.0})},
      {"a right angle", path_of({{0, 0}, {1, 0}, {1, 1}}), values_of({0.0, 1.0, 2.0}),
       values_of({0.0, diagonal, std::numbers::pi / 2}),
       points_of({{1, 0}, {0.5 / std::sqrt(0.5), 0.5 / std::sqrt(0.5)}, {0, 1}}),
       values_of({0.5, 0.5 / std::pow(0.5, 1.5), 0.5})},
      // A repeated point adds no length; the point whose neighbours coincide has no tangent.
      {"a repeated point", path_of({{0, 0}, {1, 0}, {0, 0}}), values_of({0.0, 1.0, 2.0}),
       values_of({0.0, 0.0, std::numbers::pi}), points_of({{1, 0}, {nan, nan}, {-1, 0}}),
       values_of({0.0, nan, 0.0})},
  };
  for (Case& c : cases) {
    CAPTURE(c.name);
    CHECK(same_values(c.path.path_length_per_point(), c.lengths));
    CHECK(same_values(c.path.orientation(), c.orientation));
    CHECK(same_points(c.path.unit_tangent_vector(), c.tangents));
    CHECK(same_values(c.path.curvature(), c.curvature));
    // The total length equals the last per-point length, or 0 for an empty path.
    CHECK(same(c.path.length(), c.lengths.empty() ? 0.0 : c.lengths.back()));
  }
}

TEST_CASE("from_coordinates pairs up to the shorter sequence and keeps both whole") {
  const Path2D p = Path2D::from_coordinates(values_of({0, 1, 2}), values_of({0, 0}));
  CHECK(same_points(p.points, points_of({{0, 0}, {1, 0}})));
  CHECK(same_values(p.x(), values_of({0, 1, 2})));
  CHECK(same_values(p.y(), values_of({0, 0})));
  // Every quantity has one entry per point; the x gradient of the second point is a central
  // difference over the stored third x, (2 - 0) * 0.5.
  CHECK(same_points(p.unit_tangent_vector(), points_of({{1, 0}, {1, 0}})));
  // Curvature also has one entry per point despite the third stored x.
  CHECK(p.curvature().size() == 2);
  CHECK(same_values(p.path_length_per_point(), values_of({0, 1})));
}

TEST_CASE("x and y of a path built from points are its coordinates") {
  const Path2D p = path_of({{1, -2}, {3, 4}, {-0.0, 6}});
  CHECK(same_values(p.x(), values_of({1, 3, -0.0})));
  CHECK(same_values(p.y(), values_of({-2, 4, 6})));
}

TEST_CASE("each cache fills once, on first use, and stays where it is") {
  const Path2D p = path_of({{0, 0}, {1, 0}, {1, 1}, {3, 2}});
  CHECK(p.path_length_per_point_if_filled() == nullptr);
  CHECK(p.orientation_if_filled() == nullptr);
  CHECK(p.unit_tangent_vector_if_filled() == nullptr);
  CHECK(p.curvature_if_filled() == nullptr);
  const std::size_t bytes_before = p.heap_bytes();

  const Values& lengths = p.path_length_per_point();
  CHECK(p.path_length_per_point_if_filled() == &lengths);
  CHECK(&p.path_length_per_point() == &lengths);  // read again, not recomputed
  CHECK(p.length() == lengths.back());
  // The total length fills only the lengths; the other caches stay empty.
  CHECK(p.orientation_if_filled() == nullptr);

  const Values& orientation = p.orientation();
  const Points& tangents = p.unit_tangent_vector();
  const Values& curvature = p.curvature();
  CHECK(&p.orientation() == &orientation);
  CHECK(&p.unit_tangent_vector() == &tangents);
  CHECK(&p.curvature() == &curvature);
  // The record counts the caches it holds: 3 sequences of 4 values and 4 tangents at least.
  CHECK(p.heap_bytes() >= bytes_before + 5 * 4 * sizeof(double));
}

TEST_CASE("clone copies points, values and each cache in its state") {
  Path2D p = path_of({{0, 0}, {1, 0}, {1, 1}});
  REQUIRE(std::get<std::size_t>(p.add_associated_values(values_of({7, 8, 9}))) == 0);
  // Fills only the orientation cache before cloning, so the copy shows one filled and one empty
  // cache.
  p.orientation();

  const Path2D copy = p.clone();
  CHECK(same_points(copy.points, p.points));
  CHECK(same_values(copy.x(), p.x()));
  REQUIRE(copy.orientation_if_filled() != nullptr);
  CHECK(copy.orientation_if_filled() != p.orientation_if_filled());  // a copy, not shared
  CHECK(same_values(*copy.orientation_if_filled(), p.orientation()));
  CHECK(copy.path_length_per_point_if_filled() == nullptr);
  REQUIRE(copy.associated_values_at(0) != nullptr);
  CHECK(same_values(*copy.associated_values_at(0), values_of({7, 8, 9})));
  // Only handle 0 was added, so handle 1 gives null.
  CHECK(copy.associated_values_at(1) == nullptr);
}

TEST_CASE("associated values: one value per point, handles in order, refusals change nothing") {
  Path2D p = path_of({{0, 0}, {1, 0}, {2, 0}});
  CHECK(std::get<std::size_t>(p.add_associated_values(values_of({1, 2, 3}))) == 0);
  // A sequence whose length differs from the point count is refused with a message and gets no
  // handle.
  const auto refused = p.add_associated_values(values_of({1, 2}));
  REQUIRE(std::holds_alternative<std::string>(refused));
  CHECK(std::get<std::string>(refused) ==
        "The associated value has length 2, although 3 was expected");
  // The refusal used up no handle: the next accepted sequence gets 1.
  CHECK(std::get<std::size_t>(p.add_associated_values(values_of({4, 5, 6}))) == 1);
  CHECK(same_values(*p.associated_values_at(1), values_of({4, 5, 6})));
  CHECK(p.associated_values_at(2) == nullptr);

  Path2D empty = Path2D::from_points({});
  // An empty path takes an empty sequence as handle 0.
  CHECK(std::get<std::size_t>(empty.add_associated_values({})) == 0);
  CHECK(empty.associated_values_at(0)->empty());
}

TEST_CASE("checked accessors fail with the core failure and its location") {
  const Values v = values_of({1, 2});
  CHECK(at(v, 1) == 2);
  CHECK(failure_of([&] { at(v, 2); }) == "index out of bounds: the len is 2 but the index is 2");
  CHECK(failure_of([] { expect(std::optional<int>()); }) == missing_value_message);
  // max / 4 doubles need more bytes than size_t can count, so the capacity check fails.
  CHECK(failure_of([] { check_capacity<double>(std::numeric_limits<std::size_t>::max() / 4); }) ==
        "capacity overflow");
  // The error records the call site's source location, which here is this test file.
  try {
    at(v, 5);
  } catch (const Error& e) {
    CHECK(std::string(e.where().file_name()).find("test_record.cpp") != std::string::npos);
  }
}

}  // namespace
}  // namespace tg::test
