// Taubin's circle fit, the arc segmentation under an RMSE bound and the circle-fit curvature.
#include <cmath>
#include <limits>
#include <vector>

#include "helpers.hpp"
#include "path2d/arcs/circle_fit.hpp"

namespace tg::test {
namespace {

std::optional<CircleFit> fit(std::vector<double> x, std::vector<double> y) {
  CircleFitWorkspace workspace;
  return taubin_circle_fit(x, y, workspace);
}

// n points on a circle of radius r around (cx, cy), `step` radians apart, counter-clockwise
// (or clockwise for a negative step).
Path2D arc(std::size_t n, double r, double step, double cx = 0.0, double cy = 0.0) {
  Points pts;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = step * static_cast<double>(i);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Path2D::from_points(std::move(pts));
}

TEST_CASE("circle fit: centre, radius and RMSE of points on a circle") {
  struct Case {
    std::vector<double> x, y;
    double cx, cy, r;
  };
  const Case cases[] = {
      {{1, 0, -1}, {0, 1, 0}, 0, 0, 1},
      {{5, 3, 1, 3}, {4, 6, 4, 2}, 3, 4, 2},
  };
  for (const Case& c : cases) {
    const auto f = fit(c.x, c.y);
    REQUIRE(f.has_value());
    CHECK(f->center_x == doctest::Approx(c.cx).epsilon(1e-12));
    CHECK(f->center_y == doctest::Approx(c.cy).epsilon(1e-12));
    CHECK(f->radius == doctest::Approx(c.r).epsilon(1e-12));
    CHECK(std::fabs(f->rmse) < 1e-12);
  }
}

TEST_CASE("circle fit: no fit for no points, NaN for matrices LAPACK must not see") {
  CHECK(!fit({}, {}).has_value());
  const double inf = std::numeric_limits<double>::infinity();
  // Three identical points (0/0 in the matrix), a NaN or infinite coordinate, squares that
  // overflow.
  const std::vector<std::array<std::vector<double>, 2>> bad = {
      {{{2, 2, 2}, {2, 2, 2}}},
      {{{0, 1, std::nan("")}, {0, 1, 0}}},
      {{{0, 1, inf}, {0, 1, 0}}},
      {{{0, 1, 1e300}, {0, 1, 0}}},
  };
  for (const auto& [x, y] : bad) {
    CAPTURE(x[2]);
    const auto f = fit(x, y);
    REQUIRE(f.has_value());
    CHECK(std::isnan(f->center_x));
    CHECK(std::isnan(f->radius));
    CHECK(std::isnan(f->rmse));
  }
}

TEST_CASE("arc segments: cover the range, one arc where the points lie on a circle") {
  const auto segments = arc(6, 2.0, 0.3).find_circle_segments(0, 6, 0.15);
  REQUIRE(segments.size() == 1);
  CHECK(segments[0].start == 0);
  CHECK(segments[0].end == 6);
  CHECK(segments[0].curvature == doctest::Approx(0.5).epsilon(1e-12));
  // A right turn of the same radius has the same curvature.
  CHECK(arc(6, 2.0, -0.3).find_circle_segments(0, 6, 0.15)[0].curvature ==
        doctest::Approx(0.5).epsilon(1e-12));
  // Points on a line: every fit is rejected (its RMSE is NaN), so the range falls apart.
  const Path2D line = path_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
  const auto pieces = line.find_circle_segments(0, 7, 0.15);
  const std::vector<std::array<std::size_t, 2>> expected = {{0, 1}, {1, 3}, {3, 5}, {5, 7}};
  REQUIRE(pieces.size() == expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    CHECK(pieces[i].start == expected[i][0]);
    CHECK(pieces[i].end == expected[i][1]);
    CHECK(pieces[i].curvature == 0.0);
  }
  CHECK(same_values(line.compute_circle_fit_curvature(0.15), Values(7, 0.0)));
}

TEST_CASE("arc segments of short ranges and bounds that accept nothing") {
  const Path2D two = path_of({{0, 0}, {1, 1}});
  const auto whole = two.find_circle_segments(0, 2, 0.15);
  REQUIRE(whole.size() == 1);
  CHECK((whole[0].start == 0 && whole[0].end == 2 && whole[0].curvature == 0.0));
  // Fewer than three indices: no fit and no bounds check, even beyond the path.
  const auto beyond = two.find_circle_segments(10, 12, 0.15);
  CHECK((beyond.size() == 1 && beyond[0].start == 10 && beyond[0].end == 12));
  CHECK(same_values(two.compute_circle_fit_curvature(0.15), values_of({0, 0})));
  CHECK(Path2D::from_points({}).compute_circle_fit_curvature(0.15).empty());

  // A negative or NaN bound accepts no fit: pieces of one or two points, curvature 0.
  for (double bound : {-1.0, std::nan("")}) {
    const Path2D circle = arc(9, 2.0, 0.3);
    std::size_t covered = 0;
    for (const ArcSegment& s : circle.find_circle_segments(0, 9, bound)) {
      CHECK(s.start == covered);
      CHECK(s.end - s.start <= 2);
      CHECK(s.curvature == 0.0);
      covered = s.end;
    }
    CHECK(covered == 9);
  }
}

TEST_CASE("arc segmentation failures name the ranges") {
  const Path2D p = Path2D::from_coordinates(values_of({0, 1, 2, 3}), values_of({0, 1, 0}));
  CHECK(failure_of([&] { p.compute_circle_fit_curvature(0.15); }) ==
        "range end index 4 out of range for slice of length 3");
  CHECK(failure_of([&] { p.find_circle_segments(3, 1, 0.15); }) ==
        "slice index starts at 3 but ends at 1");
}

TEST_CASE("circle-fit curvature: one value per point, from the arc holding it") {
  const Values k = arc(6, 2.0, 0.3).compute_circle_fit_curvature(0.15);
  CHECK(near_values(k, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 1e-12));
}

}  // namespace
}  // namespace tg::test
