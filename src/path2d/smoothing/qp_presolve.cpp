/*
 * Shrinks the linear rows a z (=, <=) b of a quadratic program before it is solved. A first pass
 * over the equality rows fixes every variable that is alone in its row; a second pass lets each
 * remaining equality row define one kept variable that occurs in no other row. The variables still
 * kept become w, and T with z0 gives z = z0 + T w. Every row is then rewritten in w: rows left
 * empty are checked, single-entry inequalities become bounds on w, and the rest become a_eq/b_eq
 * or g/h. Any contradiction yields nothing.
 */
#include "path2d/smoothing/qp_presolve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/interrupt.hpp"

namespace tg::qp {
namespace {

using RowMajorMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, Index>;

// The rows of `m` whose flag in `keep` is set, renumbered in order.
SparseMatrix select_rows(const SparseMatrix& m, const std::vector<char>& keep) {
  // Maps each old row to its new index, or -1 when dropped; keep = {1, 0, 1} gives {0, -1, 1} and
  // kept = 2.
  std::vector<Index> new_row(keep.size(), -1);
  Index kept = 0;
  for (std::size_t r = 0; r < keep.size(); ++r) {
    if (keep[r]) new_row[r] = kept++;
  }
  std::vector<Eigen::Triplet<double, Index>> entries;
  for (Index j = 0; j < m.outerSize(); ++j) {
    for (SparseMatrix::InnerIterator it(m, j); it; ++it) {
      const Index r = new_row[static_cast<std::size_t>(it.row())];
      if (r >= 0) entries.emplace_back(r, j, it.value());
    }
  }
  SparseMatrix out(kept, m.cols());
  out.setFromTriplets(entries.begin(), entries.end());
  return out;
}

// The entries of `v` whose flag in `keep` is set, in order.
Vector select_entries(const Vector& v, const std::vector<char>& keep) {
  // The flags are only 0 or 1, so counting the ones gives the output size.
  Vector out(static_cast<Eigen::Index>(std::count(keep.begin(), keep.end(), 1)));
  for (std::size_t r = 0, k = 0; r < keep.size(); ++r) {
    if (keep[r]) out[static_cast<Eigen::Index>(k++)] = v[static_cast<Eigen::Index>(r)];
  }
  return out;
}

// The nonzero entries of one row: how many, and the column and coefficient of the last one
// (the only one when there is one).
struct RowEntries {
  std::size_t count = 0;
  Index only = -1;
  double coefficient = 0.0;
};

// Explicit zeros are skipped, matching how `occurrences` counts, so a row whose only other entries
// are zeros still counts as single-entry.
RowEntries row_entries(const RowMajorMatrix& m, std::size_t r) {
  RowEntries e;
  for (RowMajorMatrix::InnerIterator it(m, static_cast<Index>(r)); it; ++it) {
    if (it.value() == 0.0) continue;
    ++e.count;
    e.only = it.col();
    e.coefficient = it.value();
  }
  return e;
}

}  // namespace

std::optional<Reduction> presolve(const SparseMatrix& a_cols, const std::vector<double>& b,
                                  std::size_t zero_cone, double tol, double unbounded_at) {
  // The tolerance scales with the right-hand side: with tol = 1e-6, |b| = 0.5 allows 1e-6 and |b|
  // = 1000 allows 1e-3.
  const auto violates = [tol](double excess, double scale) {
    return excess > tol * std::max(1.0, std::abs(scale));
  };
  tg::InterruptPoll poll;
  const auto n = static_cast<std::size_t>(a_cols.cols());
  const std::size_t rows = b.size();
  // A row-major copy, so that a row's entries can be walked directly.
  const RowMajorMatrix a_rows = a_cols;

  // Occurrences of each variable in the rows (an explicit zero is no occurrence).
  std::vector<std::size_t> occurrences(n, 0);
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t count = 0;
    for (SparseMatrix::InnerIterator it(a_cols, static_cast<Index>(j)); it; ++it) {
      count += it.value() != 0.0;
    }
    occurrences[j] = count;
  }

  enum class Role : char { Kept, Fixed, Defined };
  std::vector<Role> role(n, Role::Kept);
  std::vector<Index> pivot_row(n, -1);
  std::vector<char> row_done(rows, 0);
  Reduction out;
  Vector& z0 = out.z0;
  z0 = Vector::Zero(static_cast<Eigen::Index>(n));

  // Fixing comes first so that the definitions below can move fixed values into z0. An empty
  // equality row must have b near 0. A variable fixed by two rows must get the same value from
  // both.
  for (std::size_t r = 0; r < zero_cone; ++r) {
    poll.tick();
    const auto [count, only, coefficient] = row_entries(a_rows, r);
    if (count == 0) {
      if (violates(std::abs(b[r]), b[r])) return std::nullopt;
      row_done[r] = 1;
    } else if (count == 1) {
      const double value = b[r] / coefficient;
      const auto j = static_cast<std::size_t>(only);
      if (role[j] == Role::Fixed && violates(std::abs(value - z0[only]), value))
        return std::nullopt;
      role[j] = Role::Fixed;
      z0[only] = value;
      row_done[r] = 1;
    }
  }
  // Taking the largest coefficient keeps the division at 188 well conditioned. A row with no
  // eligible variable stays as an equality row in w.
  for (std::size_t r = 0; r < zero_cone; ++r) {
    poll.tick();
    if (row_done[r]) continue;
    Index pivot = -1;
    double pivot_value = 0.0;
    for (RowMajorMatrix::InnerIterator it(a_rows, static_cast<Index>(r)); it; ++it) {
      const auto j = static_cast<std::size_t>(it.col());
      if (it.value() != 0.0 && role[j] == Role::Kept && occurrences[j] == 1 &&
          std::abs(it.value()) > std::abs(pivot_value)) {
        pivot = it.col();
        pivot_value = it.value();
      }
    }
    if (pivot < 0) continue;
    // Because a defined variable occurs only in this row, substituting it away changes no other
    // row.
    role[static_cast<std::size_t>(pivot)] = Role::Defined;
    pivot_row[static_cast<std::size_t>(pivot)] = static_cast<Index>(r);
    row_done[r] = 1;
  }

  // Kept variables are numbered consecutively; these numbers are the columns of T.
  std::vector<Index> w_of(n, -1);
  Index nw = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (role[j] == Role::Kept) w_of[j] = nw++;
  }
  std::vector<Eigen::Triplet<double, Index>> t_entries;
  t_entries.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    poll.tick();
    if (role[j] == Role::Kept) {
      // A kept variable maps to itself: a single 1 in its column of T.
      t_entries.emplace_back(static_cast<Index>(j), w_of[j], 1.0);
    } else if (role[j] == Role::Defined) {
      // pivot * z_j + sum of the others = b_r: z_j = (b_r - fixed part - kept part) / pivot.
      const Index r = pivot_row[j];
      double pivot = 0.0;
      double value = b[static_cast<std::size_t>(r)];
      for (RowMajorMatrix::InnerIterator it(a_rows, r); it; ++it) {
        if (static_cast<std::size_t>(it.col()) == j) pivot = it.value();
      }
      for (RowMajorMatrix::InnerIterator it(a_rows, r); it; ++it) {
        const auto k = static_cast<std::size_t>(it.col());
        if (k == j || it.value() == 0.0) continue;
        if (role[k] == Role::Fixed) {
          value -= it.value() * z0[it.col()];
        } else {
          // Any entry that is not fixed belongs to a kept variable, since a defined variable
          // occurs in no row but its own, so w_of[k] is valid here.
          t_entries.emplace_back(static_cast<Index>(j), w_of[k], -it.value() / pivot);
        }
      }
      // Only the constant part goes into z0; the part that depends on w is in T.
      z0[static_cast<Eigen::Index>(j)] = value / pivot;
    }
  }
  SparseMatrix& t = out.t;
  t = SparseMatrix(static_cast<Index>(n), nw);
  t.setFromTriplets(t_entries.begin(), t_entries.end());

  // The rows left, in w: (A T) w (=, <=) b - A z0. An inequality row with a single entry bounds
  // its variable (the solver treats variable bounds without growing its linear systems).
  const SparseMatrix at = a_cols * t;
  const RowMajorMatrix at_rows = at;
  // Subtracting A z0 carries the fixed and constant parts over to the right-hand side.
  const Vector rhs =
      Eigen::Map<const Vector>(b.data(), static_cast<Eigen::Index>(rows)) - a_cols * z0;
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vector& x_l = out.x_l;
  Vector& x_u = out.x_u;
  x_l = Vector::Constant(nw, -inf);
  x_u = Vector::Constant(nw, inf);
  std::vector<char> keep_eq(rows, 0);
  std::vector<char> keep_in(rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    poll.tick();
    // Rows consumed by the presolve are skipped, as are inequality rows whose bound counts as
    // infinite, before any check.
    if (row_done[r] || (r >= zero_cone && b[r] >= unbounded_at)) continue;
    const auto [count, only, coefficient] = row_entries(at_rows, r);
    const double h = rhs[static_cast<Eigen::Index>(r)];
    if (count == 0) {
      // With no variables left, an equality needs |h| near 0, and 0 <= h may fall short of zero
      // only within tolerance.
      if (violates(r < zero_cone ? std::abs(h) : -h, b[r])) return std::nullopt;
    } else if (r < zero_cone) {
      keep_eq[r] = 1;
    } else if (count == 1) {
      out.any_bound = true;
      // coefficient * w <= h: dividing by a negative coefficient flips the sense, so -2 w <= 4
      // gives w >= -2.
      if (coefficient > 0.0) {
        x_u[only] = std::min(x_u[only], h / coefficient);
      } else {
        x_l[only] = std::max(x_l[only], h / coefficient);
      }
    } else {
      keep_in[r] = 1;
    }
  }
  for (Index j = 0; j < nw; ++j) {
    // Contradicting bounds on one variable: no point satisfies the rows.
    if (x_l[j] > x_u[j]) return std::nullopt;
  }
  // Only rows flagged to stay are kept; rows turned into bounds or consumed are dropped.
  out.a_eq = select_rows(at, keep_eq);
  out.b_eq = select_entries(rhs, keep_eq);
  out.g = select_rows(at, keep_in);
  out.h = select_entries(rhs, keep_in);
  return out;
}

}  // namespace tg::qp
