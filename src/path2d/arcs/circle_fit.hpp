// Taubin's algebraic circle fit, in its SVD form (LAPACK dgesvd).
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tg {

struct CircleFit {
  double center_x;
  double center_y;
  double radius;
  double rmse;  // root mean squared distance of the points to the circle
};

// Scratch storage that repeated fits share, so that a long series of fits (the arc
// segmentation) does not allocate for every one. Its contents carry nothing between calls.
struct CircleFitWorkspace {
  std::vector<double> matrix;
  std::vector<double> work;
};

// Fits a circle to the points (x[i], y[i]); x and y must have the same length.
//
// Empty input, or a decomposition that LAPACK reports as failed, gives no fit. Input whose
// design matrix holds a non-finite value (three or more identical points, NaN or infinite
// coordinates, squares that overflow) never reaches LAPACK: it gives a fit whose four values
// are NaN, which no RMSE bound accepts.
std::optional<CircleFit> taubin_circle_fit(std::span<const double> x, std::span<const double> y,
                                           CircleFitWorkspace& workspace);

}  // namespace tg
