#include "curvature/curvature_along.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg {

namespace {

// Cumulative chord lengths, and the first index of every run of equal lengths (a run is one
// position: a point repeated in a row).
struct Positions {
  Values s;
  BulkVector<std::size_t> run_start;  // one per run, then n

  explicit Positions(std::span<const Point> p) {
    const std::size_t n = p.size();
    s = uninitialized<double>(n);
    run_start.reserve(n + 1);
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) {
        const double dx = p[i][0] - p[i - 1][0];
        const double dy = p[i][1] - p[i - 1][1];
        total += std::sqrt(dx * dx + dy * dy);
      }
      s[i] = total;
      if (i == 0 || total > s[i - 1]) run_start.push_back(i);
    }
    run_start.push_back(n);
  }
  std::size_t runs() const { return run_start.size() - 1; }
  double at_run(std::size_t r) const { return s[run_start[r]]; }
};

// Distance from position s_i (run r) to the k-th nearest other position, taking the nearer
// side first; the farthest available when there are fewer.
double distance_to_kth_position(const Positions& pos, std::size_t r, std::size_t k) {
  const double si = pos.at_run(r);
  std::size_t left = r;       // runs left of r: [0, left)
  std::size_t right = r + 1;  // runs right of r: [right, runs)
  double d = 0.0;
  for (std::size_t taken = 0; taken < k; ++taken) {
    const bool has_left = left > 0;
    const bool has_right = right < pos.runs();
    if (!has_left && !has_right) break;
    const double dl = has_left ? si - pos.at_run(left - 1) : HUGE_VAL;
    const double dr = has_right ? pos.at_run(right) - si : HUGE_VAL;
    if (dl <= dr) {
      d = dl;
      --left;
    } else {
      d = dr;
      ++right;
    }
  }
  return d;
}

// Solves the symmetric positive definite system M c = b (Cholesky) in place of b, for the two
// right-hand sides. Returns false when M is not positive definite to working precision. The size
// is a constant, so that the loops unroll into straight code.
template <std::size_t Dim>
bool solve_spd(const std::array<std::array<double, Dim>, Dim>& m,
               std::array<std::array<double, Dim>, 2>& rhs) {
  std::array<std::array<double, Dim>, Dim> l{};
  for (std::size_t j = 0; j < Dim; ++j) {
    double diag = m[j][j];
    for (std::size_t k = 0; k < j; ++k) diag -= l[j][k] * l[j][k];
    if (!(diag > 1e-12 * m[j][j])) return false;
    l[j][j] = std::sqrt(diag);
    for (std::size_t i = j + 1; i < Dim; ++i) {
      double v = m[i][j];
      for (std::size_t k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
      l[i][j] = v / l[j][j];
    }
  }
  for (auto& b : rhs) {
    for (std::size_t i = 0; i < Dim; ++i) {
      for (std::size_t k = 0; k < i; ++k) b[i] -= l[i][k] * b[k];
      b[i] /= l[i][i];
    }
    for (std::size_t i = Dim; i-- > 0;) {
      for (std::size_t k = i + 1; k < Dim; ++k) b[i] -= l[k][i] * b[k];
      b[i] /= l[i][i];
    }
  }
  return true;
}

// The curvature of the fit of degree Dim - 1 from the moments mu (of u^k), bx and by (of u^k
// times the coordinates), or nothing when the fit is degenerate.
template <std::size_t Dim>
std::optional<double> fitted_curvature(const std::array<double, 7>& mu,
                                       const std::array<double, 4>& bx,
                                       const std::array<double, 4>& by) {
  std::array<std::array<double, Dim>, Dim> m{};
  for (std::size_t a = 0; a < Dim; ++a)
    for (std::size_t b = 0; b < Dim; ++b) m[a][b] = mu[a + b];
  std::array<std::array<double, Dim>, 2> rhs{};
  std::copy(bx.begin(), bx.begin() + Dim, rhs[0].begin());
  std::copy(by.begin(), by.begin() + Dim, rhs[1].begin());
  if (!solve_spd(m, rhs)) return std::nullopt;
  // x' = c1 / h and x'' = 2 c2 / h^2, so (x'y'' - y'x'') / |r'|^3 = 2 (c1x c2y - c1y c2x) /
  // |c1|^3.
  const double x1 = rhs[0][1], x2 = rhs[0][2];
  const double y1 = rhs[1][1], y2 = rhs[1][2];
  const double speed2 = x1 * x1 + y1 * y1;
  return 2.0 * (x1 * y2 - y1 * x2) / (speed2 * std::sqrt(speed2));
}

// The weighted moments of a fit: of u^k (k <= 6), and of u^k times each coordinate (k <= 3).
struct Moments {
  std::array<double, 7> mu;
  std::array<double, 4> bx;
  std::array<double, 4> by;
};

// The moments of the fit around point i over the points [lo, hi) with half-width h.
Moments fit_moments(std::span<const Point> p, const Values& s, std::size_t i, std::size_t lo,
                    std::size_t hi, double h) {
  // Weighted moments of u = (s_j - s_i) / h: sum w u^k (k <= 6), and of the coordinates
  // relative to point i (so that large coordinates keep their digits). Four lanes of sums,
  // added up at the end, so that the compiler can keep the loop in vector registers.
  constexpr std::size_t lanes = 4;
  std::array<std::array<double, lanes>, 15> acc{};
  const double si = s[i];
  const double xi = p[i][0];
  const double yi = p[i][1];
  const double inv_h = 1.0 / h;
  const auto add = [&](std::size_t lane, std::size_t j) {
    const double u = (s[j] - si) * inv_h;
    const double u2 = u * u;
    const double w0 = 1.0 - u2;
    const double w1 = w0 * u;
    const double w2 = w0 * u2;
    const double w3 = w2 * u;
    const double w4 = w2 * u2;
    const double dx = p[j][0] - xi;
    const double dy = p[j][1] - yi;
    acc[0][lane] += w0;
    acc[1][lane] += w1;
    acc[2][lane] += w2;
    acc[3][lane] += w3;
    acc[4][lane] += w4;
    acc[5][lane] += w4 * u;
    acc[6][lane] += w4 * u2;
    acc[7][lane] += w0 * dx;
    acc[8][lane] += w1 * dx;
    acc[9][lane] += w2 * dx;
    acc[10][lane] += w3 * dx;
    acc[11][lane] += w0 * dy;
    acc[12][lane] += w1 * dy;
    acc[13][lane] += w2 * dy;
    acc[14][lane] += w3 * dy;
  };
  std::size_t j = lo;
  for (; j + lanes <= hi; j += lanes)
    for (std::size_t lane = 0; lane < lanes; ++lane) add(lane, j + lane);
  for (std::size_t lane = 0; j < hi; ++j, ++lane) add(lane, j);
  std::array<double, 15> sum{};
  for (std::size_t k = 0; k < 15; ++k) sum[k] = (acc[k][0] + acc[k][1]) + (acc[k][2] + acc[k][3]);
  Moments m;
  std::copy(sum.begin(), sum.begin() + 7, m.mu.begin());
  std::copy(sum.begin() + 7, sum.begin() + 11, m.bx.begin());
  std::copy(sum.begin() + 11, sum.end(), m.by.begin());
  return m;
}

// The curvature of the fit of `degree` (3, or 2 when that is degenerate) from its moments.
double fit_curvature(const Moments& m, std::size_t degree) {
  if (degree == 3) {
    if (const auto k = fitted_curvature<4>(m.mu, m.bx, m.by)) return *k;
  }
  if (const auto k = fitted_curvature<3>(m.mu, m.bx, m.by)) return *k;
  return std::nan("");
}

}  // namespace

Values curvature_along(std::span<const Point> points, double scale) {
  if (!(scale > 0.0) || !std::isfinite(scale)) fail("curvature scale must be positive and finite");
  const std::size_t n = points.size();
  Values out = uninitialized<double>(n);
  if (n == 0) return out;
  const Positions pos(points);
  const std::size_t runs = pos.runs();
  if (runs <= 2) {
    std::fill(out.begin(), out.end(), runs == 1 ? std::nan("") : 0.0);
    return out;
  }
  const std::size_t degree = runs >= 4 ? 3 : 2;
  const double h = kHalfWidthPerScale * scale;
  const Values& s = pos.s;
  InterruptPoll poll(std::uint32_t{1} << 20);
  std::size_t lo = 0;
  std::size_t hi = 0;
  // Runs go in blocks: the moments of a whole block first, then their fits, which are chains of
  // dependent divisions and square roots that overlap from one run to the next.
  constexpr std::size_t block = 32;
  Moments moments[block];
  for (std::size_t r0 = 0; r0 < runs; r0 += block) {
    const std::size_t count = std::min(block, runs - r0);
    std::size_t work = 0;
    for (std::size_t b = 0; b < count; ++b) {
      const std::size_t r = r0 + b;
      // The window: every point within h of the run's position, widened so that it holds
      // `degree` other positions with a weight well above zero.
      const double si = pos.at_run(r);
      const double hi_need = 1.25 * distance_to_kth_position(pos, r, degree);
      const double hr = std::max(h, hi_need);
      const std::size_t last = pos.run_start[r + 1];
      // [lo, hi): the points with |s_j - s_i| < hr, walked from the previous window (the
      // windows move forward, and only widen or narrow a little where the points thin out).
      while (lo > 0 && s[lo - 1] > si - hr) --lo;
      while (s[lo] <= si - hr) ++lo;
      hi = std::max(hi, last);
      while (hi < n && s[hi] < si + hr) ++hi;
      while (hi > last && s[hi - 1] >= si + hr) --hi;
      moments[b] = fit_moments(points, s, pos.run_start[r], lo, hi, hr);
      work += hi - lo;
    }
    for (std::size_t b = 0; b < count; ++b) {
      const double k = fit_curvature(moments[b], degree);
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos.run_start[r0 + b]),
                out.begin() + static_cast<std::ptrdiff_t>(pos.run_start[r0 + b + 1]), k);
    }
    poll.tick(static_cast<std::uint32_t>(std::min<std::size_t>(work, 1u << 20)));
  }
  return out;
}

}  // namespace tg
