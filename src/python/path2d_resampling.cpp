// Path2D method: resampled_path.
#include "python/path2d_class.hpp"
#include "python/selectors_class.hpp"

namespace tg::py {

namespace {

Ref resampled_path(const tg::Path2D& path, const Args& args) {
  const tg::ResamplingMethod method = args.get(0, as_resampling);
  const tg::InterpolationMethod interpolation =
      args.get_or(1, as_interpolation, tg::InterpolationMethod::Linear);
  const double epsilon = args.get_or(2, as_float, 0.01);
  return to_python(path.resampled_path(method, interpolation, epsilon));
}

// The documentation text is public and kept word for word on purpose: it documents
// "number_points" (int) and the type "ResamplingType", not the parameters the method has.
constexpr PathMethod resampled_path_method{
    {"Path2D", "resampled_path", {"resampling_method", "resampling_type", "epsilon"}, 1},
    "resampled_path($self, resampling_method, resampling_type=..., epsilon=0.01)\n--\n\n"
    "resampled_path(resampling_method, resampling_type=InterpolationMethod.Linear, epsilon=0.01)\n"
    "\n"
    "Resamples the path equidistantly using the given interpolation method.\n"
    "\n"
    ":param number_points: Number of points of the resampled path\n"
    ":param resampling_type: Method of interpolation\n"
    ":param epsilon: The distance within two points are considered equal\n"
    "\n"
    ":type number_points: int\n"
    ":type resampling_type: ResamplingType\n"
    ":type epsilon: float\n"
    "\n"
    ":returns: Resampled path\n"
    ":rtype: Path2D",
    Access::Shared,
    &resampled_path};

}  // namespace

std::vector<PyMethodDef> path2d_resampling_methods() {
  return {method_def<resampled_path_method>()};
}

}  // namespace tg::py
