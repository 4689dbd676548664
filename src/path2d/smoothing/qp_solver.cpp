// The door to PIQP for convex quadratics over a box (qp_solver.hpp).
//
// PIQP's "solved" means small residuals (in the largest entry) and a small gap between its own
// primal and dual objectives. The gap to the true optimum is a sum over all variables, and over
// a box it is bounded exactly: by convexity, f* >= f(u) + min over the box of g'(v - u), g = Pu + c
// the gradient at u. PIQP starts at the requested tolerances; while this bound misses them, it
// runs again with criteria a hundred times tighter, twice at most (a fresh start: PIQP cannot
// continue a finished solve). An answer PIQP has reported solved is kept if a tighter round
// fails.
#include "path2d/smoothing/qp_solver.hpp"

#include <algorithm>
#include <cmath>
#include <piqp/piqp.hpp>

#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg::qp {
namespace {

// PIQP's equilibration, consulted in every iteration to measure the residuals in the problem's
// own units: the place where a long solve asks whether to stop. Stopping unwinds through the
// solver, whose state is discarded with it.
class PollingEquilibration : public piqp::sparse::RuizEquilibration<double, int> {
 public:
  double unscale_cost(double cost) const {
    tg::check_interrupt();
    return piqp::sparse::RuizEquilibration<double, int>::unscale_cost(cost);
  }
};

Vector gradient(const BoxProblem& bp, const Vector& u) {
  Vector g = bp.p_upper.selfadjointView<Eigen::Upper>() * u;
  g += bp.c;
  return g;
}

// Whether the convexity bound certifies u (inside the box) within the tolerances.
bool gap_certified(const BoxProblem& bp, const Settings& settings, const Vector& u) {
  const Vector g = gradient(bp, u);
  double cost = bp.constant;
  double gap = 0.0;
  for (Eigen::Index j = 0; j < u.size(); ++j) {
    cost += 0.5 * u[j] * (bp.c[j] + g[j]);
    gap += g[j] * (u[j] - (g[j] > 0.0 ? bp.lower : bp.upper));
  }
  // Relative to the smaller of the two objectives, as conic solvers do.
  return gap <= settings.gap_abs ||
         gap <= settings.gap_rel * std::min(std::abs(cost), std::abs(cost - gap));
}

}  // namespace

Solution solve_box(const BoxProblem& bp, const Settings& settings) {
  const Eigen::Index n = bp.p_upper.cols();
  if (bp.p_upper.rows() != n || bp.c.size() != n) {
    fail("quadratic program of inconsistent sizes");
  }
  Solution out;
  if (n == 0) {
    out.solved = true;
    return out;
  }
  const Vector lower = Vector::Constant(n, bp.lower);
  const Vector upper = Vector::Constant(n, bp.upper);
  piqp::SparseSolver<double, int, PollingEquilibration> solver;
  piqp::Settings<double>& s = solver.settings();
  s.verbose = false;
  s.max_iter = static_cast<piqp::isize>(settings.max_iter);
  s.eps_abs = s.eps_rel = settings.tol;
  s.eps_duality_gap_abs = s.eps_duality_gap_rel = settings.tol;
  s.iterative_refinement_eps_abs = s.iterative_refinement_eps_rel = settings.tol;
  tg::check_interrupt();
  solver.setup(bp.p_upper, bp.c, piqp::nullopt, piqp::nullopt, piqp::nullopt, piqp::nullopt,
               piqp::nullopt, lower, upper);
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      s.eps_abs *= 1e-2;
      s.eps_rel *= 1e-2;
      s.eps_duality_gap_abs *= 1e-2;
      s.eps_duality_gap_rel *= 1e-2;
    }
    if (solver.solve() != piqp::Status::PIQP_SOLVED) break;
    // Interior-point iterates lie inside the box up to rounding.
    out.u = solver.result().x.cwiseMax(lower).cwiseMin(upper);
    out.solved = true;
    if (gap_certified(bp, settings, out.u)) break;
  }
  return out;
}

}  // namespace tg::qp
