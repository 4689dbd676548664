// The one door to the sparse convex quadratic-program solver (PIQP, an interior-point method).
//
// Problem, in conic standard form:
//
//     minimise    1/2 z'Pz + q'z
//     subject to  Az + r = b,   r in {0}^zero_cone x R+^nonneg_cone
//
// so the first `zero_cone` rows of A are equalities (Az = b) and the following `nonneg_cone`
// rows are inequalities (Az <= b). Callers only see this form, the settings below and the
// outcome; nothing of the solver's own types leaks through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tg::qp {

// Compressed sparse column matrix: the entries of column j are at positions
// col_ptr[j] .. col_ptr[j + 1] - 1 of row_idx / values, rows ascending within a column.
struct CscMatrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<std::int64_t> col_ptr;  // cols + 1 entries, starting at 0
  std::vector<std::int64_t> row_idx;
  std::vector<double> values;
};

// Solver settings in conic-solver terms; an empty field keeps the solver's own default.
struct Settings {
  bool verbose = false;                               // progress and summary printing
  std::optional<std::size_t> max_iter;                // interior-point iterations
  std::optional<double> tol_gap_abs;                  // absolute duality gap
  std::optional<double> tol_gap_rel;                  // relative duality gap
  std::optional<double> tol_feas;                     // primal and dual feasibility
  std::optional<double> iterative_refinement_reltol;  // linear-solve refinement, relative
  std::optional<double> iterative_refinement_abstol;  // linear-solve refinement, absolute
};

enum class Status {
  Solved,
  Unsolved,
  PrimalInfeasible,
  DualInfeasible,
  MaxIterations,
  NumericalError,
  InvalidData,  // a NaN or infinite entry in P, q, A or b: the solver is not called
};

struct Solution {
  Status status = Status::Unsolved;
  std::vector<double> z;  // primal solution, one entry per column of P (meaningful when Solved)
};

// Solves the problem above. `p_upper` holds the upper triangle (diagonal included) of the
// symmetric matrix P. Inconsistent sizes are an internal failure (tg::Error); every outcome of
// the solve itself is reported through the status. Prints nothing unless settings.verbose.
Solution solve(const CscMatrix& p_upper, const std::vector<double>& q, const CscMatrix& a,
               const std::vector<double>& b, std::size_t zero_cone, std::size_t nonneg_cone,
               const Settings& settings);

}  // namespace tg::qp
