// Convex quadratics over a box with a pentadiagonal Hessian, plain or cyclic:
//
//     minimise    f(u) = constant + c'u + 1/2 u'Pu
//     subject to  lower <= u_j <= upper   for every j,
//
// P symmetric positive semidefinite. Solved by a primal-dual interior-point method (Mehrotra's
// predictor-corrector) whose iterations each cost one factorisation of P plus a diagonal and a
// few passes over the variables: time and memory linear in their number.
#pragma once

#include <cstddef>

#include "numeric/pentadiagonal.hpp"
#include "runtime/memory.hpp"

namespace tg::box_qp {

struct Problem {
  Pentadiagonal p;
  BulkVector<double> c;
  double constant = 0.0;
  double lower = -1.0;
  double upper = 1.0;
};

// The answer is accepted once its gap to the optimum is certified below max(gap_abs,
// gap_rel * |f|) (f the smaller of the answer's objective and the certified lower bound).
struct Settings {
  std::size_t max_iter = 1000;
  double gap_abs = 1e-4;
  double gap_rel = 1e-4;
};

enum class Status {
  Solved,          // certified within the tolerances
  MaxIterations,   // no certificate within max_iter iterations
  NumericalError,  // a factorisation failed, or an iterate's objective or gap is not finite
  InvalidData,     // a number of the problem is not finite, or the box is empty
};

struct Solution {
  Status status = Status::InvalidData;
  BulkVector<double> u;        // inside the box; meaningful when solved
  std::size_t iterations = 0;  // interior-point iterations made
  double objective = 0.0;      // f(u)
  double gap = 0.0;            // the certified bound on f(u) - min f
};

// Solves the problem; the status says whether, or why not. Throws tg::Interrupted when the host
// asks to stop (polled throughout) and tg::Error for a problem of inconsistent sizes.
Solution solve(const Problem& problem, const Settings& settings);

}  // namespace tg::box_qp
