// The exact presolve of the quadratic-program door (qp_solver.cpp): equality rows substituted
// away, single-entry inequality rows turned into variable bounds.
//
// An equality row with a single entry fixes its variable; an equality row holding a variable
// that occurs in no other row defines that variable in terms of the rest, so it leaves the
// problem together with the row. What is left is the same problem in the remaining variables w,
// with z = z0 + T w: typically far smaller and free of equality rows. Rows that end up without
// variables are checked here; an inequality row whose bound is at or beyond `unbounded_at`
// constrains nothing and is left out.
#pragma once

#include <Eigen/Sparse>
#include <cstddef>
#include <optional>
#include <vector>

namespace tg::qp {

// The solver's own index type (PIQP's); the door checks that every size fits it.
using Index = int;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;

// The problem left, in w: rows a_eq w = b_eq and g w <= h, bounds x_l <= w <= x_u (infinite
// where a variable has none; any_bound tells whether some single-entry row gave one).
struct Reduction {
  SparseMatrix t;  // z = z0 + T w
  Vector z0;
  SparseMatrix a_eq;
  Vector b_eq;
  SparseMatrix g;
  Vector h;
  Vector x_l;
  Vector x_u;
  bool any_bound = false;
};

// The presolve of the rows a z (=, <=) b, the first `zero_cone` rows being equalities; nothing
// when the rows contradict each other: a row left without variables, or a variable fixed twice,
// that misses by more than tol * max(1, |b|), or bounds of one variable that cross.
std::optional<Reduction> presolve(const SparseMatrix& a, const std::vector<double>& b,
                                  std::size_t zero_cone, double tol, double unbounded_at);

}  // namespace tg::qp
