// Path2D method: resampled_path.
#include "python/path2d/record.hpp"
#include "python/path2d/selectors.hpp"

namespace tg::py {

namespace {

// The documentation text is public and kept word for word on purpose: it documents
// "number_points" (int) and the type "ResamplingType", not the parameters the method has.
constexpr char resampled_path_doc[] =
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
    ":rtype: Path2D";

Ref resampled_path(const tg::Path2D& path, const Args<resampled_path_doc>& args) {
  const tg::ResamplingMethod method = args.get<"resampling_method">(as_resampling);
  const tg::InterpolationMethod interpolation = args.get<"resampling_type">(as_interpolation);
  const double epsilon = args.get<"epsilon">(as_float);
  return to_python(path.resampled_path(method, interpolation, epsilon));
}

}  // namespace

std::vector<PyMethodDef> path2d_resampling_methods() {
  return {method_def<tg::Path2D, &resampled_path>()};
}

}  // namespace tg::py
