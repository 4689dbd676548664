// Points out of order: detection by the turn angle at each point, and repair by removal until
// none is left, with associated values kept in step.
#include <numbers>
#include <vector>

#include "helpers.hpp"

namespace tg::test {
namespace {

TEST_CASE("detection and repair of points out of order") {
  struct Case {
    const char* name;
    Points path;
    double sus_angle;
    std::vector<std::size_t> detected;
    Points repaired;
  };
  const Points straight = points_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const Case cases[] = {
      {"straight", straight, 2.8, {}, straight},
      {"right angles",
       points_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
       2.8,
       {},
       points_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
      {"a point behind its predecessor",
       points_of({{0, 0}, {1, 0}, {2, 0}, {1.5, 0}, {3, 0}}),
       2.8,
       {2, 3},
       points_of({{0, 0}, {1, 0}, {3, 0}})},
      // The first pass removes (2, 0); then (1, 0) is a full reversal and goes in the second.
      {"two passes",
       points_of({{0, 0}, {1, 0}, {2, 0}, {0, 0}}),
       2.8,
       {2},
       points_of({{0, 0}, {0, 0}})},
      {"a last point behind",
       points_of({{0, 0}, {1, 0}, {0.5, 0}}),
       2.8,
       {1},
       points_of({{0, 0}, {0.5, 0}})},
      // A repeated point has no heading: nothing is reported in either direction.
      {"a repeated point, westwards",
       points_of({{3, 0}, {2, 0}, {2, 0}, {1, 0}}),
       2.8,
       {},
       points_of({{3, 0}, {2, 0}, {2, 0}, {1, 0}})},
      {"a repeated point, eastwards",
       points_of({{0, 0}, {1, 0}, {1, 0}, {2, 0}}),
       2.8,
       {},
       points_of({{0, 0}, {1, 0}, {1, 0}, {2, 0}})},
      {"sus_angle pi: exact reversals only",
       points_of({{0, 0}, {1, 0}, {0, 0}}),
       std::numbers::pi,
       {1},
       points_of({{0, 0}, {0, 0}})},
      {"sus_angle above pi: nothing",
       points_of({{0, 0}, {1, 0}, {0, 0}}),
       3.2,
       {},
       points_of({{0, 0}, {1, 0}, {0, 0}})},
      {"sus_angle 0: every inner point", straight, 0.0, {1, 2}, points_of({{0, 0}, {3, 0}})},
      {"two points", points_of({{0, 0}, {1, 0}}), 0.0, {}, points_of({{0, 0}, {1, 0}})},
      {"no points", {}, 2.8, {}, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Path2D p = Path2D::from_points(c.path);
    CHECK(p.detect_corrupted_point_order(c.sus_angle) == c.detected);
    CHECK(same_points(p.repair_corrupted_point_order(c.sus_angle).points, c.repaired));
  }
}

TEST_CASE("repair keeps associated values in step and starts with empty caches") {
  Path2D p = path_of({{0, 0}, {1, 0}, {2, 0}, {1.5, 0}, {3, 0}});
  p.add_associated_values(values_of({0, 1, 2, 3, 4}));
  p.path_length_per_point();
  const Path2D repaired = p.repair_corrupted_point_order(2.8);
  REQUIRE(repaired.associated_values.size() == 1);
  CHECK(same_values(repaired.associated_values[0], values_of({0, 1, 4})));
  CHECK(same_values(repaired.path_length_per_point(), values_of({0, 1, 3})));
  CHECK(same_values(repaired.x(), values_of({0, 1, 3})));
  CHECK(p.size() == 5);  // the input is untouched
}

}  // namespace
}  // namespace tg::test
