#include "numeric/pentadiagonal.hpp"

#include <algorithm>

namespace tg {
double Pentadiagonal::entry(std::size_t i, std::size_t j) const {
  const std::size_t n = size();
  double v = i == j ? rows[i].diag : 0.0;
  for (std::size_t o = 1; o <= 2; ++o) {
    const auto link = [&](std::size_t k) { return o == 1 ? rows[k].next : rows[k].skip; };
    // A link from i reaching j, and one from j reaching i (the same link twice when i == j).
    if (cyclic ? (i + o) % n == j : i + o == j) v += link(i);
    if (cyclic ? (j + o) % n == i : j + o == i) v += link(j);
  }
  return v;
}

double Pentadiagonal::edge_row_times(const double* x, std::size_t i) const {
  const std::size_t n = size();
  double v = rows[i].diag * x[i];
  for (std::size_t o = 1; o <= 2; ++o) {
    const auto link = [&](std::size_t k) { return o == 1 ? rows[k].next : rows[k].skip; };
    if (cyclic) {
      const std::size_t after = (i + o) % n;
      const std::size_t before = (i + 2 * n - o) % n;
      v += link(i) * x[after] + link(before) * x[before];
    } else {
      if (i + o < n) v += link(i) * x[i + o];
      if (i >= o) v += link(i - o) * x[i - o];
    }
  }
  return v;
}

void PentadiagonalFactor::start(const Pentadiagonal& a) {
  border_ = a.cyclic ? std::min<std::size_t>(a.size(), 2) : 0;
  band_ = a.size() - border_;
  if (rows_.size() != band_) rows_ = uninitialized<Row>(band_);
}

bool PentadiagonalFactor::factor_border(const Pentadiagonal& a, InterruptPoll& poll) {
  // E: the entries joining B's rows to the border's, which only B's first two and last two rows
  // have.
  e_count_ = 0;
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, band_ - 2, band_ - 1}) {
    if (i >= band_ || std::find(e_row_, e_row_ + e_count_, i) != e_row_ + e_count_) continue;
    e_row_[e_count_] = i;
    for (std::size_t k = 0; k < border_; ++k) e_[e_count_][k] = a.entry(i, band_ + k);
    ++e_count_;
  }
  // X = B^{-1} E, and the Schur complement S = C - E'X.
  for (std::size_t k = 0; k < border_; ++k) {
    if (x_[k].size() != band_) x_[k] = uninitialized<double>(band_);
    double* x = x_[k].data();
    std::fill(x, x + band_, 0.0);
    for (std::size_t t = 0; t < e_count_; ++t) x[e_row_[t]] = e_[t][k];
    Forward forward;
    for (std::size_t i = 0; i < band_; ++i) {
      poll.tick();
      x[i] = forward(x[i], rows_[i]);
    }
    backward_band(
        x, [](std::size_t, double) {}, poll);
  }
  double s[2][2] = {};
  for (std::size_t k = 0; k < border_; ++k) {
    for (std::size_t l = 0; l <= k; ++l) {
      double v = a.entry(band_ + k, band_ + l) + (k == l ? border_shift_[k] : 0.0);
      for (std::size_t t = 0; t < e_count_; ++t) v -= e_[t][k] * x_[l][e_row_[t]];
      s[k][l] = v;
    }
  }
  // Cholesky of S, with the same floor on its pivots.
  const auto pivot = [&](double p, std::size_t k) {
    const double m = a.entry(band_ + k, band_ + k) + border_shift_[k];
    return m > 0.0 ? std::sqrt(p >= kFloor * m ? p : kFloor * m) : 0.0;
  };
  s_[0] = pivot(s[0][0], 0);
  s_[1] = s_[2] = 0.0;
  if (border_ == 2) {
    s_[1] = s[1][0] / s_[0];
    s_[2] = pivot(s[1][1] - s_[1] * s_[1], 1);
  }
  return s_[0] > 0.0 && (border_ < 2 || s_[2] > 0.0) && std::isfinite(s_[0]) &&
         std::isfinite(s_[1]) && std::isfinite(s_[2]);
}

void PentadiagonalFactor::solve_border(double* b, InterruptPoll& poll) const {
  double t[2] = {0.0, 0.0};
  for (std::size_t k = 0; k < border_; ++k) {
    t[k] = b[band_ + k];
    for (std::size_t i = 0; i < e_count_; ++i) t[k] -= e_[i][k] * b[e_row_[i]];
  }
  // S = R R' with R = [s0 0; s1 s2]: R y = t, then R' x = y.
  const double y0 = t[0] / s_[0];
  double x0 = y0 / s_[0], x1 = 0.0;
  if (border_ == 2) {
    const double y1 = (t[1] - s_[1] * y0) / s_[2];
    x1 = y1 / s_[2];
    x0 = (y0 - s_[1] * x1) / s_[0];
  }
  b[band_] = x0;
  if (border_ == 2) b[band_ + 1] = x1;
  const double* xa = x_[0].data();
  const double* xb = border_ == 2 ? x_[1].data() : nullptr;
  for_each_index(band_, poll, [&](std::size_t i) { b[i] -= xa[i] * x0 + (xb ? xb[i] * x1 : 0.0); });
}

}  // namespace tg
