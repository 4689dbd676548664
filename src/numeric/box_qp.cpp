// The interior-point method for box_qp.hpp.
//
// Each variable u_j has the slacks sl_j = u_j - lower and su_j = upper - u_j and the dual values
// zl_j, zu_j of its two bounds. The method follows the central path
//
//     P u + c - zl + zu = 0,   sl zl = mu,   su zu = mu,   sl, su, zl, zu > 0
//
// toward mu = 0 by Mehrotra's predictor-corrector steps. Eliminating the slack and dual steps
// leaves one system per step,
//
//     (P + Sigma) du = rhs,   Sigma = diag(zl / sl + zu / su),
//
// pentadiagonal like P: one factorisation and two solves per iteration, with the rest of the
// iteration's work done inside those passes. The slacks are the primal variables (u is read
// from the smaller one), so that the iterates stay strictly inside the box and a variable near
// its bound keeps its distance to it in full precision: primal feasibility is exact throughout.
// The primal and the dual values take steps of their own lengths.
//
// Stopping does not rest on the method's own measures: at any u in the box, convexity bounds the
// optimum from below by the minimum over the box of the linearisation at u,
//
//     f* >= f(u) + sum_j min(g_j (lower - u_j), g_j (upper - u_j)),   g = P u + c,
//
// so f(u) minus that bound (zero exactly at the optimum) certifies how far u is from optimal.
#include "numeric/box_qp.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg::box_qp {
namespace {

// The fraction of the longest step within the orthant that is taken.
constexpr double kToBoundary = 0.99;

bool finite_problem(const Problem& pr, InterruptPoll& poll) {
  bool ok = std::isfinite(pr.constant) && std::isfinite(pr.lower) && std::isfinite(pr.upper);
  const BandRow* r = pr.p.rows.data();
  const double* c = pr.c.data();
  for_each_index(pr.c.size(), poll, [&](std::size_t j) {
    ok &= std::isfinite(r[j].diag) & std::isfinite(r[j].next) & std::isfinite(r[j].skip) &
          std::isfinite(c[j]);
  });
  return ok;
}

}  // namespace

Solution solve(const Problem& pr, const Settings& settings) {
  const std::size_t m = pr.c.size();
  if (pr.p.size() != m) fail("quadratic program of inconsistent sizes");
  Solution out;
  InterruptPoll poll;
  if (!finite_problem(pr, poll) || !(pr.lower < pr.upper)) return out;  // InvalidData
  out.status = Status::NumericalError;
  const double lo = pr.lower, hi = pr.upper;
  const double* c = pr.c.data();

  // The method's vectors in one block. Each starts at its own offset modulo 4 KiB: the passes
  // read and write several of them at the same index, and equal low address bits would make the
  // processor take loads for dependent on stores to other vectors (and crowd one cache set).
  constexpr std::size_t kVectors = 8, kPage = 512, kStagger = 64;  // in doubles
  const std::size_t stride = (m + kPage - 1) / kPage * kPage + kStagger;
  BulkVector<double> block = uninitialized<double>(kVectors * stride);
  double* const u = block.data();
  double* const g = u + stride;
  double* const sl = g + stride;
  double* const su = sl + stride;
  double* const zl = su + stride;
  double* const zu = zl + stride;
  double* const dua = zu + stride;
  double* const du = dua + stride;
  PentadiagonalFactor factor;

  // The gradient g = P u + c, and the objective and the certified gap at u.
  double f = 0.0, gap = 0.0;
  const auto gradient = [&] {
    double linear = 0.0;
    gap = 0.0;
    multiply(
        pr.p, u,
        [&](std::size_t j, double pu) {
          const double gj = pu + c[j];
          g[j] = gj;
          linear += u[j] * (c[j] + gj);
          gap += gj > 0.0 ? gj * (u[j] - lo) : gj * (u[j] - hi);
        },
        poll);
    f = pr.constant + 0.5 * linear;
  };

  // Start at the centre of the box, with dual values that fit the gradient there, each raised
  // by the same amount so that none is zero.
  const double half = 0.5 * (hi - lo), mid = 0.5 * lo + 0.5 * hi;
  for_each_index(m, poll, [&](std::size_t j) {
    u[j] = mid;
    sl[j] = su[j] = half;
  });
  gradient();
  double mean_gradient = 0.0, mean_diag = 0.0;
  for_each_index(m, poll, [&](std::size_t j) {
    mean_gradient += std::abs(g[j]);
    mean_diag += std::abs(pr.p.rows[j].diag);
  });
  const double shift = std::max(mean_gradient, half * mean_diag) / static_cast<double>(m) + 1e-300;
  for_each_index(m, poll, [&](std::size_t j) {
    zl[j] = std::max(g[j], 0.0) + shift;
    zu[j] = std::max(-g[j], 0.0) + shift;
  });

  const double count = 2.0 * static_cast<double>(m);
  for (std::size_t iter = 0;; ++iter) {
    out.iterations = iter;
    if (!std::isfinite(f) || !std::isfinite(gap)) return out;
    if (gap <= settings.gap_abs ||
        gap <= settings.gap_rel * std::min(std::abs(f), std::abs(f - gap))) {
      out.status = Status::Solved;
      out.objective = f;
      out.gap = gap;
      out.u.assign(u, u + m);
      return out;
    }
    if (iter == settings.max_iter) {
      out.status = Status::MaxIterations;
      return out;
    }

    // Predictor: the Newton step toward mu = 0, (P + Sigma) d = -g. Its slack steps are d and
    // -d, its dual steps -zl (sl + d) / sl and -zu (su - d) / su. While it is solved: the
    // longest primal and dual steps within the orthant (as inverses) and the sums that give
    // the mean complementarity after them, mu(ap, ad) = (A - ad B + ap C - ap ad D) / count.
    double sa = 0.0, sb = 0.0, sc = 0.0, sd = 0.0, inv_p = 1.0, inv_d = 1.0;
    const bool factored = factor.factor(
        pr.p,
        [&](std::size_t j) {
          sa += sl[j] * zl[j] + su[j] * zu[j];
          return zl[j] / sl[j] + zu[j] / su[j];
        },
        [&](std::size_t j) { return -g[j]; }, dua, poll);
    if (!factored) return out;
    factor.finish(
        dua,
        [&](std::size_t j, double d) {
          const double el = 1.0 + d / sl[j], eu = 1.0 - d / su[j];
          inv_p = std::max(inv_p, std::max(1.0 - el, 1.0 - eu));
          inv_d = std::max(inv_d, std::max(el, eu));
          sb += zl[j] * sl[j] * el + zu[j] * su[j] * eu;
          sc += (zl[j] - zu[j]) * d;
          sd += (zl[j] * el - zu[j] * eu) * d;
        },
        poll);
    const double mu = sa / count;
    const double ap = 1.0 / inv_p, ad = 1.0 / inv_d;
    const double mu_affine = std::max(0.0, (sa - ad * sb + ap * sc - ap * ad * sd) / count);
    const double ratio = std::min(1.0, mu_affine / mu);
    const double target = ratio * ratio * ratio * mu;

    // Corrector: centring toward `target` plus the predictor's second-order term. While it is
    // solved, the dual steps replace the predictor in dua (lower) and the gradient in g (upper),
    // and the longest steps within the orthant are found.
    inv_p = inv_d = kToBoundary;
    factor.solve(
        [&](std::size_t j) {
          const double d = dua[j], il = 1.0 / sl[j], iu = 1.0 / su[j];
          const double dzl = -zl[j] * (1.0 + d * il), dzu = -zu[j] * (1.0 - d * iu);
          return -g[j] + target * (il - iu) - d * (dzl * il + dzu * iu);
        },
        du,
        [&](std::size_t j, double s) {
          const double d = dua[j], il = 1.0 / sl[j], iu = 1.0 / su[j];
          const double dzl_a = -zl[j] * (1.0 + d * il), dzu_a = -zu[j] * (1.0 - d * iu);
          const double dzl = (target - d * dzl_a - zl[j] * s) * il - zl[j];
          const double dzu = (target + d * dzu_a + zu[j] * s) * iu - zu[j];
          dua[j] = dzl;
          g[j] = dzu;
          inv_p = std::max(inv_p, std::max(-s * il, s * iu));
          inv_d = std::max(inv_d, std::max(-dzl / zl[j], -dzu / zu[j]));
        },
        poll);
    const double step_p = kToBoundary / inv_p, step_d = kToBoundary / inv_d;
    for_each_index(m, poll, [&](std::size_t j) {
      const double s = step_p * du[j];
      sl[j] += s;
      su[j] -= s;
      zl[j] += step_d * dua[j];
      zu[j] += step_d * g[j];
      u[j] = std::clamp(u[j] + s, lo, hi);
    });
    gradient();
  }
}

}  // namespace tg::box_qp
