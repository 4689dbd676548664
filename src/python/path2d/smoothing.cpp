// Path2D methods binding src/path2d/smoothing/: Chaikin and the elastic band.
#include "python/path2d/record.hpp"
#include "python/path2d/selectors.hpp"

namespace tg::py {

namespace {

// The documentation text is public and kept word for word on purpose ("Smoothes the path using
// the Chaikin's path smoothing algorithm").
constexpr char smoothed_path_chaikin_doc[] =
    "smoothed_path_chaikin($self, num_iterations)\n--\n\n"
    "smoothed_path_chaikin(num_iterations)\n"
    "\n"
    "Smoothes the path using the Chaikin's path smoothing algorithm.\n"
    "\n"
    ":param num_iterations: Number of iterations used for Chaikin's path smoothing algorithm.\n"
    "\n"
    ":type num_iterations: int\n"
    "\n"
    ":returns: The smoothed path\n"
    ":rtype: Path2D";

Ref smoothed_path_chaikin(const tg::Path2D& path, const Args<smoothed_path_chaikin_doc>& args) {
  const std::uint64_t num_iterations = args.get<"num_iterations">(as_unsigned);
  return to_python(path.smoothed_path_chaikin(num_iterations));
}

}  // namespace

std::vector<PyMethodDef> path2d_chaikin_methods() {
  return {method_def<tg::Path2D, &smoothed_path_chaikin>()};
}

namespace {

// The documentation text is public and kept word for word on purpose ("Smoothes", the type
// "ElasticBandType").
constexpr char smoothed_path_elastic_band_doc[] =
    "smoothed_path_elastic_band($self, max_deviation, elastic_band_type=...)\n--\n\n"
    "smoothed_path_elastic_band(max_deviation, "
    "elastic_band_type=ElasticBandMethod.OrthogonalBounds)\n"
    "\n"
    "Smoothes the path using an algorithm from Autoware [1]. A QP has to be solved for that.\n"
    "MEHROTRA'S PRIMAL-DUAL INTERIOR-POINT METHOD [2] is used as the solver.\n"
    "\n"
    "[1] "
    "https://autowarefoundation.github.io/autoware.universe/main/planning/path_smoother/docs/eb/\n"
    "[2] https://doi.org/10.1137/0802028\n"
    "\n"
    ":param max_deviation: Maximum deviation from the original path\n"
    ":param elastic_band_type: Type of constraining the deviation to the original path\n"
    "\n"
    ":type max_deviation: float\n"
    ":type elastic_band_type: ElasticBandType\n"
    "\n"
    ":returns: The smoothed path\n"
    ":rtype: Path2D";

Ref smoothed_path_elastic_band(const tg::Path2D& path,
                               const Args<smoothed_path_elastic_band_doc>& args) {
  const double max_deviation = args.get<"max_deviation">(as_float);
  const tg::ElasticBandMethod method = args.get<"elastic_band_type">(as_elastic_band);
  return to_python(path.smoothed_path_elastic_band(max_deviation, method));
}

}  // namespace

std::vector<PyMethodDef> path2d_elastic_band_methods() {
  return {method_def<tg::Path2D, &smoothed_path_elastic_band>()};
}

}  // namespace tg::py
