// Symmetric pentadiagonal matrices, plain or cyclic, and the LDL' factorisation of such a matrix
// plus a diagonal: time and memory linear in the size.
#pragma once

#include <cmath>
#include <cstddef>

#include "runtime/interrupt.hpp"
#include "runtime/memory.hpp"

namespace tg {

// Row i of a symmetric pentadiagonal matrix: its diagonal entry and its links to the rows after
// it, `next` to row i + 1 and `skip` to row i + 2. The matrix is the sum of all of them,
//
//     A = sum_i diag_i e_i e_i' + next_i (e_i e_{i+1}' + e_{i+1} e_i') + skip_i (e_i e_{i+2}' +
//     e_{i+2} e_i'),
//
// where the row numbers wrap around (mod n) in a cyclic matrix and links past the last row are
// left out (their values unread) in a plain one. In a cyclic matrix of fewer than five rows
// several links may join the same two rows, or a row to itself (which then counts twice on the
// diagonal, as any link counts in both of its entries); the sum holds all the same.
struct BandRow {
  double diag;
  double next;
  double skip;
};

struct Pentadiagonal {
  BulkVector<BandRow> rows;
  bool cyclic = false;

  std::size_t size() const { return rows.size(); }
  // A[i][j] (i, j < size()).
  double entry(std::size_t i, std::size_t j) const;
  // Row i of A x (x of A's size).
  double row_times(const double* x, std::size_t i) const {
    if (i < 2 || i + 2 >= size()) return edge_row_times(x, i);
    const BandRow* r = rows.data();
    return r[i].diag * x[i] + r[i].next * x[i + 1] + r[i].skip * x[i + 2] +
           r[i - 1].next * x[i - 1] + r[i - 2].skip * x[i - 2];
  }

 private:
  // row_times for the two rows at each end, whose links reach past it (or around it).
  double edge_row_times(const double* x, std::size_t i) const;
};

// Hands (A x)_i to visit(i, value) for every row i, in ascending order.
template <class Visit>
void multiply(const Pentadiagonal& a, const double* x, Visit&& visit, InterruptPoll& poll) {
  for_each_index(a.size(), poll, [&](std::size_t i) { visit(i, a.row_times(x, i)); });
}

// The factorisation of M = A + diag(shift), for A positive semidefinite and the shift positive,
// and solves with it. A plain matrix is factored as L D L' with L unit lower triangular of
// bandwidth two. A cyclic one is split into its leading rows B (a plain pentadiagonal matrix)
// and a border of its last two rows, which its wrapping links join to B's first and last rows
// (the entries E); B is factored as above, and the border through the 2 x 2 Schur complement
// C - E'B^{-1}E. Storage: three numbers per row, and for a cyclic matrix two columns more.
//
// A solve takes two passes over the rows: the right-hand side comes from a function rhs(i),
// called once per row in ascending order in the first, and each entry of the solution is handed
// to visit(i, x_i) once it is final, in the second (in descending order for a plain matrix).
// Callers fold their own per-row work into these passes.
class PentadiagonalFactor {
 public:
  // Factors M with the shift shift(i) (called once per row, in ascending order, before rhs(i)),
  // and makes the first pass of the solve of M x = rhs in b (of A's size); finish() makes the
  // second. Pivots below `kFloor` times their diagonal entry (lost to rounding where A is
  // singular or nearly so and the shift tiny) are raised to that. False when a diagonal entry of
  // M is not positive or a value is not finite.
  template <class Shift, class Rhs>
  bool factor(const Pentadiagonal& a, Shift&& shift, Rhs&& rhs, double* b, InterruptPoll& poll);
  template <class Visit>
  void finish(double* b, Visit&& visit, InterruptPoll& poll) const;
  // Solves M x = rhs into b with the last factorisation.
  template <class Rhs, class Visit>
  void solve(Rhs&& rhs, double* b, Visit&& visit, InterruptPoll& poll) const;

  static constexpr double kFloor = 1e-14;

 private:
  struct Row {
    double inv_pivot;  // 1 / D_ii
    double l1;         // L[i+1][i]
    double l2;         // L[i+2][i]
  };

  void start(const Pentadiagonal& a);
  bool factor_border(const Pentadiagonal& a, InterruptPoll& poll);
  // The border's part of a solve whose band part b[0, band_) has been solved with B alone:
  // the border's unknowns, then B's corrected by X (in place).
  void solve_border(double* b, InterruptPoll& poll) const;

  // L y = b row by row, the previous rows' values carried in registers.
  struct Forward {
    double y1 = 0.0, y2 = 0.0;  // y_{i-1}, y_{i-2}
    double l1 = 0.0, l2 = 0.0;  // L[i][i-1], L[i][i-2]
    double l2_next = 0.0;       // L[i+1][i-1]
    double operator()(double b, const Row& row) {
      const double y = (b - l2 * y2) - l1 * y1;
      y2 = y1;
      y1 = y;
      l1 = row.l1;
      l2 = l2_next;
      l2_next = row.l2;
      return y;
    }
  };

  template <class Visit>
  void backward_band(double* b, Visit&& visit, InterruptPoll& poll) const;

  std::size_t band_ = 0;    // rows of B
  std::size_t border_ = 0;  // rows of the border: 0 (plain), else min(size, 2)
  BulkVector<Row> rows_;
  // The border: its shift, the rows of B that E joins to it (at most four) with E's entries
  // there, B^{-1}E by columns, and the Cholesky factor of the Schur complement (s00, s10, s11).
  double border_shift_[2] = {};
  std::size_t e_count_ = 0;
  std::size_t e_row_[4] = {};
  double e_[4][2] = {};
  BulkVector<double> x_[2];
  double s_[3] = {};
};

template <class Shift, class Rhs>
bool PentadiagonalFactor::factor(const Pentadiagonal& a, Shift&& shift, Rhs&& rhs, double* b,
                                 InterruptPoll& poll) {
  start(a);
  const BandRow* r = a.rows.data();
  Row* f = rows_.data();
  // With t_i = D_i L[i+1][i] and D_i L[i+2][i] = skip_i, the pivots and entries follow from
  //     D_i = M_ii - t_{i-1}^2 / D_{i-1} - skip_{i-2}^2 / D_{i-2},
  //     t_i = next_i - t_{i-1} skip_{i-1} / D_{i-1},
  // one division per row on the recurrence's path. The previous rows' values stay in registers.
  double t1 = 0.0, inv1 = 0.0, skip1 = 0.0, skip2_sq_inv = 0.0;
  Forward forward;
  bool finite = true;
  for (std::size_t i = 0; i < band_; ++i) {
    poll.tick();
    const double m = r[i].diag + shift(i);
    if (!(m > 0.0)) return false;
    double d = (m - skip2_sq_inv) - t1 * t1 * inv1;
    if (!(d >= kFloor * m)) d = kFloor * m;
    const double inv = 1.0 / d;
    const double next = i + 1 < band_ ? r[i].next : 0.0;
    const double skip = i + 2 < band_ ? r[i].skip : 0.0;
    const double t = next - t1 * skip1 * inv1;
    const double l1 = t * inv, l2 = skip * inv;
    finite &= std::isfinite(inv) & std::isfinite(l1) & std::isfinite(l2);
    f[i] = {inv, l1, l2};
    skip2_sq_inv = skip1 * skip1 * inv1;
    t1 = t;
    inv1 = inv;
    skip1 = skip;
    b[i] = forward(rhs(i), f[i]);
  }
  if (!finite) return false;
  for (std::size_t k = 0; k < border_; ++k) {
    border_shift_[k] = shift(band_ + k);
    b[band_ + k] = rhs(band_ + k);
  }
  return border_ == 0 || factor_border(a, poll);
}

template <class Rhs, class Visit>
void PentadiagonalFactor::solve(Rhs&& rhs, double* b, Visit&& visit, InterruptPoll& poll) const {
  const Row* f = rows_.data();
  Forward forward;
  for (std::size_t i = 0; i < band_; ++i) {
    poll.tick();
    b[i] = forward(rhs(i), f[i]);
  }
  for (std::size_t k = 0; k < border_; ++k) b[band_ + k] = rhs(band_ + k);
  finish(b, visit, poll);
}

template <class Visit>
void PentadiagonalFactor::backward_band(double* b, Visit&& visit, InterruptPoll& poll) const {
  const Row* f = rows_.data();
  const std::size_t n = band_;
  // y / D and L' x = y, from the last row up; the next rows' values carried in registers.
  double x1 = 0.0, x2 = 0.0;
  for (std::size_t i = n; i-- > 0;) {
    poll.tick();
    const double x = (b[i] * f[i].inv_pivot - f[i].l2 * x2) - f[i].l1 * x1;
    b[i] = x;
    x2 = x1;
    x1 = x;
    visit(i, x);
  }
}

template <class Visit>
void PentadiagonalFactor::finish(double* b, Visit&& visit, InterruptPoll& poll) const {
  if (border_ == 0) return backward_band(b, visit, poll);
  backward_band(
      b, [](std::size_t, double) {}, poll);
  solve_border(b, poll);
  for_each_index(band_ + border_, poll, [&](std::size_t i) { visit(i, b[i]); });
}

}  // namespace tg
