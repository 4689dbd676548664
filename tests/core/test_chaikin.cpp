// Chaikin's corner cutting.
#include "helpers.hpp"

namespace tg::test {
namespace {

// Checks Chaikin corner cutting on Path2D. Each pass replaces every segment by its quarter and
// three-quarter points, keeps the first and last points, and drops associated values. A path of
// fewer than two points comes back as a full copy with its values and filled caches.
TEST_CASE("Chaikin: each pass cuts every corner at a quarter and three quarters") {
  struct Case {
    Points path;
    std::uint64_t passes;
    Points expected;
  };
  const Case cases[] = {
      {points_of({{0, 0}, {1, 0}, {1, 1}}), 1,
       points_of({{0, 0}, {0.25, 0}, {0.75, 0}, {1, 0.25}, {1, 0.75}, {1, 1}})},
      {points_of({{0, 0}, {4, 0}}), 1, points_of({{0, 0}, {1, 0}, {3, 0}, {4, 0}})},
      {points_of({{0, 0}, {4, 0}}), 2,
       points_of({{0, 0}, {0.25, 0}, {0.75, 0}, {1.5, 0}, {2.5, 0}, {3.25, 0}, {3.75, 0}, {4, 0}})},
      {points_of({{0, 0}, {4, 0}}), 0, points_of({{0, 0}, {4, 0}})},
      // A zero-length segment is not merged: it gives two more copies of its point.
      {points_of({{0, 0}, {0, 0}}), 1, points_of({{0, 0}, {0, 0}, {0, 0}, {0, 0}})},
  };
  for (const Case& c : cases) {
    Path2D p = Path2D::from_points(c.path);
    p.add_associated_values(Values(c.path.size(), 1.0));
    // For (0,0)-(4,0) one pass gives 1 and 3 along the line. A second pass cuts each of the three
    // segments again, so 2 points become 4 and then 8.
    const Path2D out = p.smoothed_path_chaikin(c.passes);
    CHECK(same_points(out.points, c.expected));
    CHECK(out.associated_values.empty());
  }
}

TEST_CASE("Chaikin on fewer than two points: a full copy") {
  Path2D p = path_of({{1, 2}});
  p.add_associated_values(values_of({5}));
  p.orientation();
  const Path2D out = p.smoothed_path_chaikin(3);
  CHECK(same_points(out.points, p.points));
  CHECK(out.associated_values.size() == 1);
  CHECK(out.orientation_if_filled() != nullptr);
}

}  // namespace
}  // namespace tg::test
