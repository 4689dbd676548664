// Path2D.sub_path.
#include "python/path2d_class.hpp"

namespace tg::py {

namespace {

// The documentation text is public and kept word for word on purpose (":rtype: Path2D" although
// the result may be None).
constexpr char sub_path_doc[] =
    "sub_path($self, start=None, end=None, epsilon=0.01)\n--\n\n"
    "sub_path(start=None, end=None, epsilon=0.01)\n"
    "\n"
    "Returns the sub path from start to end.\n"
    "If start is None, the path begins at the beginning.\n"
    "The same holds for end.\n"
    "The new path is not necessarily equidistant.\n"
    "\n"
    ":param start: Beginning of the sub path\n"
    ":param end: End of the sub path\n"
    ":param epsilon: The distance within two points are considered equal\n"
    "\n"
    ":type start: list[float]\n"
    ":type end: list[float]\n"
    ":type epsilon: float\n"
    "\n"
    ":returns: The sub path\n"
    ":rtype: Path2D";

Ref sub_path(const tg::Path2D& path, const Args<sub_path_doc>& args) {
  const std::optional<Point> start = args.get<"start">(as_point);
  const std::optional<Point> end = args.get<"end">(as_point);
  const double epsilon = args.get<"epsilon">(as_float);
  return to_python(path.sub_path(start, end, epsilon));
}

}  // namespace

std::vector<PyMethodDef> path2d_sub_path_methods() { return {method_def<tg::Path2D, &sub_path>()}; }

}  // namespace tg::py
