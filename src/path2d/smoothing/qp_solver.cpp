// The door to PIQP: checks the problem, runs the exact presolve (qp_presolve.cpp), measures the
// remaining variables from the middle of their bounds, hands the problem to PIQP and, for
// problems over a box only, certifies the duality gap (see below).
#include "path2d/smoothing/qp_solver.hpp"

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <limits>
#include <piqp/piqp.hpp>

#include "path2d/smoothing/qp_presolve.hpp"
#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace tg::qp {
namespace {

// Problems too large for PIQP's index type (over 2^31 - 1 rows, columns or entries) fail as a
// capacity overflow; they would need far more memory than their data anyway.
using RowMajorMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, Index>;

constexpr std::int64_t max_index = std::numeric_limits<Index>::max();

void check_csc(const CscMatrix& m) {
  if (m.col_ptr.size() != m.cols + 1 || m.col_ptr.front() != 0) fail("malformed sparse matrix");
  if (m.rows > static_cast<std::size_t>(max_index) ||
      m.cols > static_cast<std::size_t>(max_index) || m.col_ptr.back() > max_index) {
    fail("capacity overflow");
  }
  const auto nnz = static_cast<std::size_t>(m.col_ptr.back());
  if (m.row_idx.size() != nnz || m.values.size() != nnz) fail("malformed sparse matrix");
  for (std::size_t j = 0; j < m.cols; ++j) {
    if (m.col_ptr[j] > m.col_ptr[j + 1]) fail("malformed sparse matrix");
    for (std::int64_t k = m.col_ptr[j]; k < m.col_ptr[j + 1]; ++k) {
      const std::int64_t r = m.row_idx[static_cast<std::size_t>(k)];
      if (r < 0 || static_cast<std::size_t>(r) >= m.rows) fail("malformed sparse matrix");
      if (k > m.col_ptr[j] && r <= m.row_idx[static_cast<std::size_t>(k - 1)]) {
        fail("malformed sparse matrix");
      }
    }
  }
}

bool all_finite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// `a` as a compressed matrix of PIQP's index type.
SparseMatrix to_sparse(const CscMatrix& a) {
  SparseMatrix m(static_cast<Index>(a.rows), static_cast<Index>(a.cols));
  m.resizeNonZeros(static_cast<Index>(a.col_ptr.back()));
  for (std::size_t j = 0; j <= a.cols; ++j) m.outerIndexPtr()[j] = static_cast<Index>(a.col_ptr[j]);
  for (std::size_t k = 0; k < a.row_idx.size(); ++k) {
    m.innerIndexPtr()[k] = static_cast<Index>(a.row_idx[k]);
    m.valuePtr()[k] = a.values[k];
  }
  return m;
}

Status status_from(piqp::Status s) {
  switch (s) {
    case piqp::Status::PIQP_SOLVED:
      return Status::Solved;
    case piqp::Status::PIQP_PRIMAL_INFEASIBLE:
      return Status::PrimalInfeasible;
    case piqp::Status::PIQP_DUAL_INFEASIBLE:
      return Status::DualInfeasible;
    case piqp::Status::PIQP_MAX_ITER_REACHED:
      return Status::MaxIterations;
    case piqp::Status::PIQP_NUMERICS:
      return Status::NumericalError;
    default:
      return Status::Unsolved;
  }
}

}  // namespace

Solution solve(const CscMatrix& p_upper, const std::vector<double>& q, const CscMatrix& a,
               const std::vector<double>& b, std::size_t zero_cone, std::size_t nonneg_cone,
               const Settings& settings) {
  const std::size_t n = p_upper.cols;
  if (p_upper.rows != n || q.size() != n || a.cols != n || a.rows != b.size() ||
      zero_cone > a.rows || a.rows - zero_cone != nonneg_cone) {
    fail("quadratic program of inconsistent sizes");
  }
  check_csc(p_upper);
  check_csc(a);

  Solution out;
  if (!all_finite(p_upper.values) || !all_finite(q) || !all_finite(a.values) || !all_finite(b)) {
    out.status = Status::InvalidData;
    return out;
  }
  // Exact presolve (qp_presolve.hpp). Substituting the equalities is what keeps PIQP reliable
  // on long smooth paths: with them in its linear systems, whose Hessian block has a condition
  // number growing like n^4, the steps lose their accuracy near the optimum and the solve
  // stalls at the iteration limit. Inequality rows bounded at or beyond PIQP_INF are left out
  // (PIQP would drop them itself, and say so on stderr).
  std::optional<Reduction> reduced =
      presolve(to_sparse(a), b, zero_cone, settings.tol_feas.value_or(1e-8), PIQP_INF);
  if (!reduced) {
    out.status = Status::PrimalInfeasible;
    return out;
  }
  const SparseMatrix& t = reduced->t;
  Vector& z0 = reduced->z0;
  Vector& x_l = reduced->x_l;
  Vector& x_u = reduced->x_u;
  const SparseMatrix& a_eq = reduced->a_eq;
  const SparseMatrix& g = reduced->g;
  const Index nw = t.cols();
  if (nw == 0) {
    out.status = Status::Solved;
    out.z.assign(z0.data(), z0.data() + z0.size());
    return out;
  }
  tg::InterruptPoll poll;
  const RowMajorMatrix t_rows = t;

  // Each remaining variable is measured from the middle of its bounds (or from its one finite
  // bound): w = m + u. PIQP judges its residuals and duality gap also relative to the size of
  // the data, and data of the size of the coordinates (a path far from the origin, or long)
  // would let it stop well short of the tolerances; measured this way, the data are of the
  // size of the possible moves.
  Vector m = Vector::Zero(nw);
  for (Index j = 0; j < nw; ++j) {
    const bool lower = std::isfinite(x_l[j]);
    const bool upper = std::isfinite(x_u[j]);
    m[j] = lower && upper ? x_l[j] + 0.5 * (x_u[j] - x_l[j])
           : lower        ? x_l[j]
           : upper        ? x_u[j]
                          : 0.0;
  }
  z0 += t * m;
  x_l -= m;
  x_u -= m;

  // The cost in u: 1/2 u'(T'PT)u + (T'(P z0 + q))'u, plus a constant that does not move the
  // minimiser and is left out.
  // T'PT, upper triangle, accumulated entry by entry: every row of T holds one or a few
  // entries, so this costs a few operations per entry of P.
  const SparseMatrix p_sparse = to_sparse(p_upper);
  std::vector<Eigen::Triplet<double, Index>> pw_entries;
  pw_entries.reserve(static_cast<std::size_t>(p_sparse.nonZeros()));
  const auto add = [&pw_entries](Index r, Index c, double v) {
    if (r <= c) {
      pw_entries.emplace_back(r, c, v);
    } else {
      pw_entries.emplace_back(c, r, v);
    }
  };
  for (Index j = 0; j < p_sparse.outerSize(); ++j) {
    poll.tick();
    for (SparseMatrix::InnerIterator pij(p_sparse, j); pij; ++pij) {
      const Index i = pij.row();
      if (i > j || pij.value() == 0.0) continue;
      for (RowMajorMatrix::InnerIterator ta(t_rows, i); ta; ++ta) {
        for (RowMajorMatrix::InnerIterator tb(t_rows, j); tb; ++tb) {
          const double v = pij.value() * ta.value() * tb.value();
          if (i == j) {
            // P_ii T_ia T_ib: each pair a, b once, (a, b) and (b, a) being one entry.
            if (ta.col() <= tb.col()) add(ta.col(), tb.col(), v);
          } else {
            // P_ij = P_ji: T_ia P_ij T_jb lands at (a, b) and its mirror at (b, a).
            add(ta.col(), tb.col(), ta.col() == tb.col() ? 2.0 * v : v);
          }
        }
      }
    }
  }
  SparseMatrix pw(nw, nw);
  pw.setFromTriplets(pw_entries.begin(), pw_entries.end());
  std::vector<Eigen::Triplet<double, Index>>().swap(pw_entries);
  const auto p_times = [&p_sparse](const Vector& v) -> Vector {
    return p_sparse.selfadjointView<Eigen::Upper>() * v;
  };
  const Vector cw = t.transpose() * (p_times(z0) + Eigen::Map<const Vector>(
                                                       q.data(), static_cast<Eigen::Index>(n)));

  const Vector b_eq = reduced->b_eq - a_eq * m;
  const Vector h_u = reduced->h - g * m;

  piqp::SparseSolver<double, Index> solver;
  piqp::Settings<double>& s = solver.settings();
  s.verbose = settings.verbose;
  if (settings.max_iter) s.max_iter = static_cast<piqp::isize>(*settings.max_iter);
  if (settings.tol_gap_abs) s.eps_duality_gap_abs = *settings.tol_gap_abs;
  if (settings.tol_gap_rel) s.eps_duality_gap_rel = *settings.tol_gap_rel;
  if (settings.tol_feas) {
    // A residual passes when it is below the tolerance absolutely or relative to the size of
    // the data, as in conic solvers' "tol * max(1, norm)".
    s.eps_abs = *settings.tol_feas;
    s.eps_rel = *settings.tol_feas;
  }
  if (settings.iterative_refinement_reltol) {
    s.iterative_refinement_eps_rel = *settings.iterative_refinement_reltol;
  }
  if (settings.iterative_refinement_abstol) {
    s.iterative_refinement_eps_abs = *settings.iterative_refinement_abstol;
  }

  using piqp::nullopt;
  using CMat = piqp::CSparseMatRef<double, Index>;
  using CVec = piqp::CVecRef<double>;
  const bool has_eq = a_eq.rows() > 0;
  const bool has_in = g.rows() > 0;
  solver.setup(pw, cw, has_eq ? piqp::optional<CMat>(a_eq) : nullopt,
               has_eq ? piqp::optional<CVec>(b_eq) : nullopt,
               has_in ? piqp::optional<CMat>(g) : nullopt, nullopt,
               has_in ? piqp::optional<CVec>(h_u) : nullopt,
               reduced->any_bound ? piqp::optional<CVec>(x_l) : nullopt,
               reduced->any_bound ? piqp::optional<CVec>(x_u) : nullopt);

  // PIQP's "solved" means small residuals and a small gap between its primal and dual
  // objectives; with a dual residual left over, the gap to the true optimum can still be
  // larger than the tolerance (each free variable adds its leftover gradient times its range).
  // When only finite bounds remain, the gap to the true optimum is bounded exactly: by
  // convexity, f* >= f(u) + min over the box of g'(v - u), g the gradient at u. PIQP's own
  // criteria then start a hundredfold below the requested tolerances (on long paths the
  // leftover residual otherwise typically misses the bound and the solve has to start over),
  // and while the bound misses the tolerances PIQP continues with tighter ones, twice at most
  // (the same set-up, a fresh start, at most 100 iterations each). An answer PIQP has reported
  // solved is kept if a tighter round fails.
  bool certify = !has_eq && !has_in && x_l.allFinite() && x_u.allFinite();
  const double cost_constant =
      0.5 * z0.dot(p_times(z0)) +
      z0.dot(Eigen::Map<const Vector>(q.data(), static_cast<Eigen::Index>(n)));
  const auto gap_met = [&](const Vector& u) {
    const Vector grad = Vector(pw.selfadjointView<Eigen::Upper>() * u) + cw;
    const double cost = cost_constant + cw.dot(u) + 0.5 * u.dot(grad - cw);
    double gap = 0.0;
    for (Index j = 0; j < nw; ++j) {
      gap += grad[j] * (u[j] - (grad[j] > 0.0 ? x_l[j] : x_u[j]));
    }
    const double tol_abs = settings.tol_gap_abs.value_or(1e-8);
    const double tol_rel = settings.tol_gap_rel.value_or(1e-8);
    // Relative to the smaller of the two objectives, as conic solvers do.
    return gap <= tol_abs || gap <= tol_rel * std::min(std::abs(cost), std::abs(cost - gap));
  };
  const auto tighten = [&s] {
    s.eps_abs *= 1e-2;
    s.eps_rel *= 1e-2;
    s.eps_duality_gap_abs *= 1e-2;
    s.eps_duality_gap_rel *= 1e-2;
  };
  const auto run = [&solver] {
    tg::check_interrupt();
    return status_from(solver.solve());
  };
  // Interior-point iterates lie inside their bounds up to rounding; they are clamped there.
  const auto clamped = [&] { return Vector(solver.result().x.cwiseMax(x_l).cwiseMin(x_u)); };

  const piqp::Settings<double> requested = s;
  if (certify) tighten();
  out.status = run();
  if (out.status != Status::Solved && certify) {
    // Should the tighter start fail, the requested criteria decide, as for any other problem.
    s = requested;
    certify = false;
    out.status = run();
  }
  Vector u;
  if (out.status == Status::Solved) {
    u = clamped();
    for (int round = 0; certify && round < 2 && !gap_met(u); ++round) {
      tighten();
      s.max_iter = std::min<piqp::isize>(s.max_iter, 100);
      if (run() != Status::Solved) break;
      u = clamped();
    }
  }
  if (out.status == Status::Solved) {
    const Vector z = z0 + t * u;
    out.z.assign(z.data(), z.data() + z.size());
  }
  return out;
}

}  // namespace tg::qp
