// The door to the convex quadratic-program solver (PIQP, an interior-point method), for the one
// kind of problem the library poses: a convex quadratic over a box,
//
//     minimise    f(u) = constant + c'u + 1/2 u'Pu
//     subject to  lower <= u_j <= upper   for every j,
//
// P symmetric positive semidefinite and sparse. Nothing of the solver's own types leaks through
// this header.
#pragma once

#include <Eigen/Sparse>
#include <cstddef>

namespace tg::qp {

// PIQP's index type; the door checks that every size fits it.
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using Vector = Eigen::VectorXd;

struct BoxProblem {
  SparseMatrix p_upper;  // the upper triangle (diagonal included) of P
  Vector c;
  double constant = 0.0;
  double lower = -1.0;
  double upper = 1.0;
};

// The requested tolerances: the solver's own criteria (primal and dual residuals, duality gap,
// iterative refinement of its linear solves) start there, and the answer is accepted once the
// true gap to the optimum is certified below max(gap_abs, gap_rel * f).
struct Settings {
  std::size_t max_iter = 1000;
  double tol = 1e-4;      // the solver's residual, gap and refinement tolerances
  double gap_abs = 1e-4;  // certified gap, absolute
  double gap_rel = 1e-4;  // certified gap, relative to the objective
};

struct Solution {
  bool solved = false;
  Vector u;  // meaningful when solved; inside the box
};

// Solves the problem. Throws tg::Interrupted when the host asks to stop (polled in every
// iteration) and tg::Error for a problem of inconsistent sizes.
Solution solve_box(const BoxProblem& problem, const Settings& settings);

}  // namespace tg::qp
