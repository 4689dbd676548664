// trackgeom.curvature: curvature over path length.
#include <cmath>

#include "curvature/curvature_along.hpp"
#include "python/native_module.hpp"
#include "python/path2d/path_argument.hpp"

namespace tg::py {
namespace {

constexpr char curvature_along_doc[] =
    "curvature_along(path, scale)\n--\n\n"
    "Signed curvature at every point from a local cubic fit over `scale` of path length.";

Ref curvature_along(const Args<curvature_along_doc>& args) {
  const PathArgument path = args.get<"path">(as_path);
  const double scale = args.get<"scale">(as_float);
  if (!(scale > 0.0) || !std::isfinite(scale))
    raise(PyExc_ValueError, "argument 'scale': expected a positive, finite length");
  return to_array(std::span<const double>(tg::curvature_along(path->points, scale)));
}

}  // namespace

std::vector<PyMethodDef> native_curvature_functions() {
  return {function_def<native_module_name, &curvature_along>()};
}

}  // namespace tg::py
