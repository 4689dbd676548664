// Projection of outside points onto a path, and sub-paths cut between two projections.
#include <limits>
#include <optional>

#include "helpers.hpp"

namespace tg::test {
namespace {

// Tests nearest_projection, path_length_from_point and sub_path. A foot point counts only where
// its segment has length and its parameter lies in [0, 1). The first and last points also match
// any query inside a square of half-width epsilon around them, and ties go to the lower segment.
// sub_path cuts between two such projections, inserting foot points and interpolating associated
// values by the parameter.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST_CASE("nearest projection: foot point, parameter and distance") {
  const Path2D p = path_of({{0, 0}, {10, 0}});
  const auto q = p.nearest_projection({5, 3}, 0.01);
  REQUIRE(q.has_value());
  CHECK(q->index == 0);
  CHECK(q->point == Point{5, 0});
  // 5 of the segment's 10 units gives parameter 0.5; the distance is the offset 3 from the line.
  CHECK(q->parameter == 0.5);
  CHECK(q->distance == 3.0);
}

TEST_CASE("projection queries: segment index and path length, or none outside the path") {
  struct Case {
    const char* name;
    Path2D path;
    Point query;
    double epsilon;
    std::optional<std::size_t> index;
    std::optional<double> length;
  };
  const auto line = [] { return path_of({{0, 0}, {10, 0}}); };
  const auto corner = [] { return path_of({{0, 0}, {10, 0}, {10, 10}}); };
  // Worked cases: (10.4, 0.4) is about 0.57 from (10, 0) yet inside the 0.5 box. (11, 5) lies 5
  // along the second segment after its 10, giving 15. (12, -2) has parameter 1.2 on the first
  // segment and -0.2 on the second, so neither holds it. On the repeated-point path, (5, 1) has
  // parameter 1 on the first segment and meets a zero-length second, so the third takes it at 5.
  Case cases[] = {
      {"before the start", line(), {-1, 0}, 0.01, std::nullopt, std::nullopt},
      {"t = 1 is not on the segment", line(), {10, 5}, 0.01, std::nullopt, std::nullopt},
      {"last-point rule", line(), {10, 0}, 0.01, 1, 10.0},
      {"box test, not a circle", line(), {10.4, 0.4}, 0.5, 1, 10.0},
      {"first-point rule, ahead", line(), {0.25, 0}, 0.5, 0, 0.25},
      {"first-point rule, behind: a signed offset", line(), {-0.25, 0}, 0.5, 0, -0.25},
      {"a tie goes to the lower index", corner(), {9, 1}, 0.01, 0, 9.0},
      {"second segment", corner(), {11, 5}, 0.01, 1, 15.0},
      {"an inner point lies on the next segment", corner(), {10, 0}, 0.01, 1, 10.0},
      {"outside the corner", corner(), {12, -2}, 0.01, std::nullopt, std::nullopt},
      {"closed path: the first point wins",
       path_of({{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
       {0, 0},
       0.01,
       0,
       0.0},
      {"one point, near", path_of({{0, 0}}), {0.005, 0}, 0.01, 0, 0.0},
      {"one point, far", path_of({{0, 0}}), {1, 0}, 0.01, std::nullopt, std::nullopt},
      {"empty", Path2D::from_points({}), {0, 0}, 0.01, std::nullopt, std::nullopt},
      {"a repeated point holds no projection",
       path_of({{0, 0}, {5, 0}, {5, 0}, {10, 0}}),
       {5, 1},
       0.01,
       2,
       5.0},
      {"epsilon 0 matches exact ends only", line(), {0.001, 0}, 0.0, 0, 0.001},
      {"negative epsilon: no end-point rules", line(), {10, 0}, -1.0, std::nullopt, std::nullopt},
      {"NaN query", line(), {nan, 0}, 0.01, std::nullopt, std::nullopt},
  };
  for (Case& c : cases) {
    CAPTURE(c.name);
    const auto q = c.path.nearest_projection(c.query, c.epsilon);
    CHECK(q.has_value() == c.index.has_value());
    if (q && c.index) CHECK(q->index == *c.index);
    // The length is the path length at the foot point; it is negative when the first-point rule
    // takes a query behind the start.
    const auto length = c.path.path_length_from_point(c.query, c.epsilon);
    REQUIRE(length.has_value() == c.length.has_value());
    if (length) CHECK(*length == doctest::Approx(*c.length).epsilon(1e-15));
  }
}

TEST_CASE("sub-paths: foot points inserted, values interpolated alongside") {
  // Gives each case a new path carrying one sequence of associated values, 0 to 3.
  const auto make = [] {
    Path2D p = path_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    p.add_associated_values(values_of({0, 1, 2, 3}));
    return p;
  };
  struct Case {
    const char* name;
    std::optional<Point> start, end;
    double epsilon;
    std::optional<Points> points;
    Values values;
  };
  // Values follow the foot's parameter: (5, 1) falls halfway along the first segment, between
  // values 0 and 1, giving 0.5, and (25, -1) halfway along the third gives 2.5. A start projecting
  // after the end, even on one segment, gives nothing.
  const Case cases[] = {
      {"whole path", std::nullopt, std::nullopt, 0.01,
       points_of({{0, 0}, {10, 0}, {20, 0}, {30, 0}}), values_of({0, 1, 2, 3})},
      {"between two foot points", Point{5, 1}, Point{25, -1}, 0.01,
       points_of({{5, 0}, {10, 0}, {20, 0}, {25, 0}}), values_of({0.5, 1, 2, 2.5})},
      {"start after end", Point{25, 0}, Point{5, 0}, 0.01, std::nullopt, {}},
      {"start after end on one segment", Point{7, 0}, Point{5, 0}, 0.01, std::nullopt, {}},
      {"one foot point", Point{5, 0}, Point{5, 0}, 0.01, points_of({{5, 0}}), values_of({0.5})},
      {"two foot points on one segment", Point{5, 0}, Point{7, 0}, 0.01,
       points_of({{5, 0}, {7, 0}}), values_of({0.5, 0.7})},
      {"both on input points: no duplicates", Point{10, 0}, Point{20, 0}, 0.01,
       points_of({{10, 0}, {20, 0}}), values_of({1, 2})},
      {"a start near the next point is left out", Point{9.8, 0}, Point{20, 0}, 0.5,
       points_of({{10, 0}, {20, 0}}), values_of({1, 2})},
      {"no end", Point{15, 3}, std::nullopt, 0.01, points_of({{15, 0}, {20, 0}, {30, 0}}),
       values_of({1.5, 2, 3})},
      {"start at the last point", Point{30, 0}, std::nullopt, 0.01, points_of({{30, 0}}),
       values_of({3})},
      {"start outside", Point{-5, 0}, std::nullopt, 0.01, std::nullopt, {}},
      {"end outside", std::nullopt, Point{35, 0}, 0.01, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Path2D p = make();
    const auto cut = p.sub_path(c.start, c.end, c.epsilon);
    REQUIRE(cut.has_value() == c.points.has_value());
    if (!cut) continue;
    CHECK(same_points(cut->points, *c.points));
    REQUIRE(cut->associated_values.size() == 1);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      CHECK(cut->associated_values[0][i] == doctest::Approx(c.values[i]).epsilon(1e-15));
    CHECK(cut->associated_values[0].size() == c.values.size());
    CHECK(cut->path_length_per_point_if_filled() == nullptr);  // a fresh record
  }
}

TEST_CASE("sub-paths of closed and short paths") {
  // The end point of a closed path falls under the first-point rule: one point.
  const Path2D closed = path_of({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
  CHECK(same_points(closed.sub_path({}, {}, 0.01)->points, points_of({{0, 0}})));
  // A first point that the second one nearly repeats is left out.
  const Path2D near_start = path_of({{0, 0}, {0.3, 0}, {10, 0}});
  CHECK(same_points(near_start.sub_path({}, {}, 0.5)->points, points_of({{0.3, 0}, {10, 0}})));
  Path2D one = path_of({{0, 0}});
  one.add_associated_values(values_of({7}));
  const auto cut = one.sub_path({}, {}, 0.01);
  REQUIRE(cut.has_value());
  // A one-point path keeps its associated values in the cut.
  CHECK(same_values(cut->associated_values.at(0), values_of({7})));
  // An empty path has no sub-path, even with neither end given.
  CHECK(!Path2D::from_points({}).sub_path({}, {}, 0.01).has_value());
}

}  // namespace
}  // namespace tg::test
