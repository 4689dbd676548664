// The door to PIQP for convex quadratics over a box (qp_solver.hpp).
//
// PIQP's "solved" means small residuals and a small gap between its own primal and dual
// objectives; with a dual residual left over, the gap to the true optimum can still be larger
// than the tolerance. Over a box that gap is bounded exactly: by convexity,
// f* >= f(u) + min over the box of g'(v - u), g = Pu + c the gradient at u. The solver starts at
// the requested tolerances; while this bound misses them it runs again with criteria a hundred
// times tighter (the same set-up, a fresh start), twice at most. An answer the solver has
// reported solved is kept if a tighter round fails.
#include "path2d/smoothing/qp_solver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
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

using Solver = piqp::SparseSolver<double, int, PollingEquilibration>;

// Whether the convexity bound certifies u (inside the box) within the tolerances.
bool gap_certified(const BoxProblem& problem, const Settings& settings, const Vector& u) {
  const Vector pu = problem.p_upper.selfadjointView<Eigen::Upper>() * u;
  double cost = problem.constant;
  double gap = 0.0;
  for (Eigen::Index j = 0; j < u.size(); ++j) {
    const double g = pu[j] + problem.c[j];
    cost += u[j] * (problem.c[j] + 0.5 * pu[j]);
    gap += g * (u[j] - (g > 0.0 ? problem.lower : problem.upper));
  }
  // Relative to the smaller of the two objectives, as conic solvers do.
  return gap <= settings.gap_abs ||
         gap <= settings.gap_rel * std::min(std::abs(cost), std::abs(cost - gap));
}

}  // namespace

Solution solve_box(const BoxProblem& problem, const Settings& settings) {
  const Eigen::Index n = problem.p_upper.cols();
  if (problem.p_upper.rows() != n || problem.c.size() != n) {
    fail("quadratic program of inconsistent sizes");
  }
  Solution out;
  if (n == 0) {
    out.solved = true;
    return out;
  }
  const Vector lower = Vector::Constant(n, problem.lower);
  const Vector upper = Vector::Constant(n, problem.upper);

  Solver solver;
  piqp::Settings<double>& s = solver.settings();
  s.verbose = false;
  s.max_iter = static_cast<piqp::isize>(settings.max_iter);
  s.eps_abs = s.eps_rel = settings.tol;
  s.eps_duality_gap_abs = s.eps_duality_gap_rel = settings.tol;
  s.iterative_refinement_eps_abs = s.iterative_refinement_eps_rel = settings.tol;
  tg::check_interrupt();
  solver.setup(problem.p_upper, problem.c, piqp::nullopt, piqp::nullopt, piqp::nullopt,
               piqp::nullopt, piqp::nullopt, lower, upper);

  // Interior-point iterates lie inside the box up to rounding; they are clamped there.
  const auto clamped = [&] { return Vector(solver.result().x.cwiseMax(lower).cwiseMin(upper)); };
  if (solver.solve() != piqp::Status::PIQP_SOLVED) return out;
  out.solved = true;
  out.u = clamped();
  for (int round = 0; round < 2 && !gap_certified(problem, settings, out.u); ++round) {
    s.eps_abs *= 1e-2;
    s.eps_rel *= 1e-2;
    s.eps_duality_gap_abs *= 1e-2;
    s.eps_duality_gap_rel *= 1e-2;
    s.max_iter = std::min<piqp::isize>(s.max_iter, 100);
    if (solver.solve() != piqp::Status::PIQP_SOLVED) break;
    out.u = clamped();
  }
  return out;
}

}  // namespace tg::qp
