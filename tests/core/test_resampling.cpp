// Resampling at evenly spaced path lengths: the grid of positions, linear and Catmull-Rom
// interpolation, associated values, and the failures of grids that cannot be made.
#include <cmath>
#include <limits>

#include "helpers.hpp"
#include "numeric/linspace.hpp"

namespace tg::test {
namespace {

// Every call in this file goes through here with a third argument of 0.01; the "end within
// epsilon" case below relies on that tolerance, since its end 3.005 lies only 0.005 past the grid
// value 3.
Path2D resampled(const Path2D& p, ResamplingMethod method,
                 InterpolationMethod kind = InterpolationMethod::Linear) {
  return p.resampled_path(method, kind, 0.01);
}

TEST_CASE("linspace grid: exact ends, i·step inside, one extra value") {
  // The grid runs from 0 to the given end in the given number of values, so the step here is 3.0 /
  // (4 - 1) = 1.
  const LinspaceGrid grid(3.0, 4);
  CHECK(grid.size() == 4);
  CHECK(
      same_values(std::array{grid[0], grid[1], grid[2], grid[3]}, std::array{0.0, 1.0, 2.0, 3.0}));
  // The last value is the end itself, not 9 * step.
  const LinspaceGrid tenth(0.3, 10);
  CHECK(same(tenth[9], 0.3));
  // Inner values are the index times the step, 0.3 / 9, so the eighth value is exactly that
  // product.
  CHECK(same(tenth[8], 8.0 * (0.3 / 9.0)));
  CHECK(same(LinspaceGrid(5.0, 1)[0], 5.0));  // a single value is the end
  // The third argument adds one more value after the grid: 0, 1.2 and 2.4 come from the end 2.4,
  // then 3.0 is appended as a fourth.
  const LinspaceGrid extra(2.4, 3, 3.0);
  CHECK(extra.size() == 4);
  CHECK(same(extra[3], 3.0));
  // A grid ending at -0.0 starts at 0.0 and stays at 0.0 inside.
  const LinspaceGrid negative_zero(-0.0, 3);
  CHECK(same_values(std::array{negative_zero[0], negative_zero[1], negative_zero[2]},
                    std::array{0.0, 0.0, -0.0}));
  // A grid of zero values fails with the bounds message of indexing an empty sequence.
  CHECK(failure_of([] { LinspaceGrid(1.0, 0); }) ==
        "index out of bounds: the len is 0 but the index is 0");
}

TEST_CASE("resampling by number of points and by sampling distance") {
  struct Case {
    const char* name;
    Points path;
    ResamplingMethod method;
    Points expected;
  };
  // The segments have lengths 1 and 2, so grid positions past 1 fall inside the longer second
  // segment.
  const Points bent = points_of({{0, 0}, {1, 0}, {3, 0}});
  const Case cases[] = {
      {"four points", bent, ByNumberPoints{4}, points_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}})},
      {"one point: the last", bent, ByNumberPoints{1}, points_of({{3, 0}})},
      {"two points: the ends", bent, ByNumberPoints{2}, points_of({{0, 0}, {3, 0}})},
      {"distance, last dropped", bent, BySamplingDistance{1.2, true},
       points_of({{0, 0}, {1.2, 0}, {2.4, 0}})},
      {"distance, end appended", bent, BySamplingDistance{1.2, false},
       points_of({{0, 0}, {1.2, 0}, {2.4, 0}, {3, 0}})},
      {"distance that reaches the end", points_of({{0, 0}, {3, 0}}), BySamplingDistance{1.0, false},
       points_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}})},
      {"end within epsilon of the grid is not appended", points_of({{0, 0}, {3.005, 0}}),
       BySamplingDistance{1.0, false}, points_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}})},
      {"distance beyond the length", bent, BySamplingDistance{5.0, true}, points_of({{0, 0}})},
      {"distance beyond the length, end kept", bent, BySamplingDistance{5.0, false},
       points_of({{0, 0}, {3, 0}})},
      {"all points equal", points_of({{2, 2}, {2, 2}}), ByNumberPoints{3},
       points_of({{2, 2}, {2, 2}, {2, 2}})},
      {"all points equal, by distance", points_of({{2, 2}, {2, 2}}), BySamplingDistance{1.0, false},
       points_of({{2, 2}})},
      // The position 1 equals the parameters of both copies of (1, 0): the segment starts at the
      // last of them, so nothing is divided by a zero length.
      {"a repeated point", points_of({{0, 0}, {1, 0}, {1, 0}, {2, 0}}), ByNumberPoints{5},
       points_of({{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}})},
  };
  // Each case is resampled with linear interpolation and compared within a tolerance.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Path2D out = resampled(Path2D::from_points(c.path), c.method);
    CHECK(near_points(out.points, c.expected));
  }
}

TEST_CASE("Catmull-Rom reproduces the inner segments and bends the end segments") {
  const Path2D p = path_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const Path2D linear = resampled(p, ByNumberPoints{7});
  CHECK(same_values(linear.x(), values_of({0, 0.5, 1, 1.5, 2, 2.5, 3})));
  const Path2D cubic = resampled(p, ByNumberPoints{7}, InterpolationMethod::Cubic);
  // Inner samples match the linear result, but the first and last segments deviate: 0.4375 instead
  // of 0.5, and 2.5012376 instead of 2.5, so the check uses 1e-7.
  CHECK(near_values(cubic.x(), {0, 0.4375, 1, 1.5, 2, 2.5012376, 3}, 1e-7));
  // All input points lie on the x axis, so the curve never leaves it.
  CHECK(near_values(cubic.y(), {0, 0, 0, 0, 0, 0, 0}));
}

TEST_CASE("paths of fewer than two points come back as copies") {
  for (const Points& pts : {Points{}, points_of({{4, 5}})}) {
    Path2D p = Path2D::from_points(pts);
    p.add_associated_values(Values(pts.size(), 1.0));
    p.path_length_per_point();
    // The same count fails for a three-point path further down, so short paths return before any
    // grid is built.
    const Path2D out = resampled(p, ByNumberPoints{0});  // even an impossible grid
    CHECK(same_points(out.points, pts));
    CHECK(out.associated_values.size() == 1);
    CHECK(out.path_length_per_point_if_filled() != nullptr);
  }
}

TEST_CASE("associated values are resampled at the same positions") {
  Path2D p = path_of({{0, 0}, {1, 0}, {3, 0}});
  p.add_associated_values(values_of({0, 10, 30}));
  const Path2D out = resampled(p, ByNumberPoints{4});
  REQUIRE(out.associated_values.size() == 1);
  // Position 2 lies halfway along the segment from 1 to 3, so the value there is halfway between
  // 10 and 30.
  CHECK(same_values(out.associated_values[0], values_of({0, 10, 20, 30})));
  CHECK(out.curvature_if_filled() == nullptr);
}

TEST_CASE("grids that cannot be made fail before anything is built") {
  const Path2D p = path_of({{0, 0}, {1, 0}, {3, 0}});
  const std::string no_count = "index out of bounds: the len is 0 but the index is 0";
  CHECK(failure_of([&] { resampled(p, ByNumberPoints{0}); }) == no_count);
  // A distance of 0.0 fails with the same bounds message as a count of zero.
  CHECK(failure_of([&] { resampled(p, BySamplingDistance{0.0, true}); }) == no_count);
  const double inf = std::numeric_limits<double>::infinity();
  // NaN, infinity, negative zero and negative distances fail with a different message from the one
  // for 0.0.
  for (double s : {std::numeric_limits<double>::quiet_NaN(), inf, -0.0, -1.0}) {
    CAPTURE(s);
    CHECK(failure_of([&] { resampled(p, BySamplingDistance{s, false}); }) == missing_value_message);
  }
}

}  // namespace
}  // namespace tg::test
