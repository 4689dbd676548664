// The elastic band's quadratic program: pentadiagonal matrices and their factorisation, the
// interior-point solver over a box, and the band posed with them.
#include <cmath>
#include <limits>
#include <vector>

#include "helpers.hpp"
#include "numeric/box_qp.hpp"
#include "numeric/pentadiagonal.hpp"
#include "path2d/smoothing/elastic_band.hpp"

namespace tg::test {
namespace {

// Tests the numeric pieces under the elastic band and the band itself. It checks entry lookup in a
// pentadiagonal band, the factor-then-finish solve of a shifted system, the box-constrained
// quadratic solver on separable and invalid problems, and elastic_band on a zigzag and on bad
// input. band() fills n identical rows from one BandRow, whose three numbers the entry checks read
// as the diagonal, the link to the next row and the link two rows on.
Pentadiagonal band(std::size_t n, BandRow row, bool cyclic) {
  Pentadiagonal a;
  a.rows.assign(n, row);
  a.cyclic = cyclic;
  return a;
}

TEST_CASE("pentadiagonal entries: links to the next two rows, wrapping when cyclic") {
  const Pentadiagonal plain = band(6, {4, 1, 0.5}, false);
  CHECK(plain.entry(0, 0) == 4);
  CHECK((plain.entry(0, 1) == 1 && plain.entry(1, 0) == 1));
  CHECK((plain.entry(0, 2) == 0.5 && plain.entry(2, 0) == 0.5));
  CHECK(plain.entry(0, 3) == 0);
  CHECK(plain.entry(5, 0) == 0);  // the last rows' links are not read
  const Pentadiagonal cyclic = band(6, {4, 1, 0.5}, true);
  // Cyclic rows wrap: row 5's link to the next row reaches row 0, and rows 4 and 5 reach rows 0
  // and 1 two rows on.
  CHECK((cyclic.entry(5, 0) == 1 && cyclic.entry(0, 5) == 1));
  CHECK((cyclic.entry(4, 0) == 0.5 && cyclic.entry(5, 1) == 0.5));
}

TEST_CASE("factor and solve: (A + shift) x = b to rounding, plain and cyclic") {
  for (bool cyclic : {false, true}) {
    CAPTURE(cyclic);
    Pentadiagonal a = band(7, {6, -4, 1}, cyclic);  // second differences squared: semidefinite
    const std::vector<double> rhs = {1, -2, 3, 0.5, -1, 2, 4};
    const double shift = 0.25;
    std::vector<double> b(7), x(7);
    InterruptPoll poll;
    PentadiagonalFactor f;
    // factor takes the shift and the right side per index and writes into b. finish then reads
    // that same b and hands each solution entry to its callback.
    REQUIRE(f.factor(
        a, [&](std::size_t) { return shift; }, [&](std::size_t i) { return rhs[i]; }, b.data(),
        poll));
    f.finish(
        b.data(), [&](std::size_t i, double v) { x[i] = v; }, poll);
    // Residual check: rebuilds each row of (A + shift) x from entry(), which includes the wrapped
    // corners when cyclic, and compares it to rhs with relative tolerance 1e-12.
    for (std::size_t i = 0; i < 7; ++i) {
      double row = shift * x[i];
      for (std::size_t j = 0; j < 7; ++j) row += a.entry(i, j) * x[j];
      CHECK(row == doctest::Approx(rhs[i]).epsilon(1e-12));
    }
  }
}

TEST_CASE("box QP: a separable problem gives the unconstrained optimum clipped to the box") {
  box_qp::Problem problem;
  problem.p = band(4, {1, 0, 0}, false);
  problem.c = values_of({-2, 0.5, 0, -0.3});
  problem.lower = -1.0;
  problem.upper = 1.0;
  // With identity p the expected result is -c clipped to [-1, 1]: 2 becomes 1 and the others stay.
  // The 1e-3 tolerance allows for an interior-point result.
  const box_qp::Solution s = box_qp::solve(problem, {});
  REQUIRE(s.status == box_qp::Status::Solved);
  CHECK(near_values(s.u, {1, -0.5, 0, 0.3}, 1e-3));
  CHECK(s.gap <= 1e-4);
  for (double u : s.u) CHECK((u >= -1.0 && u <= 1.0));
}

// A NaN in c and a box with lower above upper are both refused as InvalidData.
TEST_CASE("box QP: problems that cannot be posed") {
  box_qp::Problem nan_cost;
  nan_cost.p = band(3, {1, 0, 0}, false);
  nan_cost.c = values_of({0, std::numeric_limits<double>::quiet_NaN(), 0});
  CHECK(box_qp::solve(nan_cost, {}).status == box_qp::Status::InvalidData);
  box_qp::Problem empty_box;
  empty_box.p = band(3, {1, 0, 0}, false);
  empty_box.c = values_of({0, 0, 0});
  empty_box.lower = 1.0;
  empty_box.upper = -1.0;
  CHECK(box_qp::solve(empty_box, {}).status == box_qp::Status::InvalidData);
}

// Heading at each point from the previous to the next point, one-sided at the ends, where the
// index falls back to the point itself.
std::vector<double> headings(const Points& p) {
  std::vector<double> h(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i == 0 ? 0 : i - 1];
    const Point& b = p[i + 1 == p.size() ? i : i + 1];
    h[i] = std::atan2(b[1] - a[1], b[0] - a[0]);
  }
  return h;
}

TEST_CASE("elastic band: the band straightens within its bounds and keeps the ends") {
  const Points zigzag = points_of({{0, 0}, {1, 0.2}, {2, -0.2}, {3, 0.2}, {4, -0.2}, {5, 0}});
  for (ElasticBandMethod method :
       {ElasticBandMethod::SquareBounds, ElasticBandMethod::OrthogonalBounds}) {
    CAPTURE(static_cast<int>(method));
    box_qp::Status status{};
    // The status is written through the last argument.
    const auto band = elastic_band(zigzag, headings(zigzag), 0.5, method, false, &status);
    REQUIRE(band.has_value());
    CHECK(status == box_qp::Status::Solved);
    REQUIRE(band->size() == zigzag.size());
    CHECK((band->front() == zigzag.front() && band->back() == zigzag.back()));
    for (std::size_t i = 0; i < band->size(); ++i) {
      // On the chord y = 0: exactly within the squares; along the normals of the zigzag's
      // headings, which are not vertical, as near as the normals allow.
      CHECK(std::fabs((*band)[i][1]) <= (method == ElasticBandMethod::SquareBounds ? 1e-3 : 1e-2));
      // x may move by at most the bound 0.5, plus 1e-9 for rounding.
      CHECK(std::fabs((*band)[i][0] - zigzag[i][0]) <= 0.5 + 1e-9);
    }
  }
}

TEST_CASE("elastic band: nothing for bounds or coordinates it cannot use") {
  const Points p = points_of({{0, 0}, {1, 0.2}, {2, 0}});
  box_qp::Status status{};
  // A negative bound is refused with status InvalidData; the later calls show a null status
  // pointer is accepted.
  CHECK(!elastic_band(p, headings(p), -0.1, ElasticBandMethod::SquareBounds, false, &status));
  CHECK(status == box_qp::Status::InvalidData);
  CHECK(!elastic_band(p, headings(p), std::numeric_limits<double>::quiet_NaN(),
                      ElasticBandMethod::OrthogonalBounds, false, nullptr));
  const Points with_nan =
      points_of({{0, 0}, {1, std::numeric_limits<double>::quiet_NaN()}, {2, 0}});
  CHECK(!elastic_band(with_nan, headings(with_nan), 0.5, ElasticBandMethod::SquareBounds, false,
                      nullptr));
  // An empty path does not return empty: it fails with the core index-out-of-bounds error.
  CHECK(failure_of([] {
          elastic_band({}, {}, 0.5, ElasticBandMethod::SquareBounds, false, nullptr);
        }).starts_with("index out of bounds"));
}

}  // namespace
}  // namespace tg::test
