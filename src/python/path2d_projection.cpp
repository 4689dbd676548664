// Path2D.index_from_point and Path2D.path_length_from_point.
#include "python/path2d_class.hpp"

namespace tg::py {

namespace {

// Arguments are read by position in the order declared in index_from_point_method: point at 0
// (required) and epsilon at 1. The 0.01 default here and the one in the docstring are written
// separately, so changing one needs the other.
Ref index_from_point(const tg::Path2D& path, const Args& args) {
  const Point point = args.get(0, as_point);
  const double epsilon = args.get_or(1, as_float, 0.01);
  // An empty projection means nothing was found within the path, and it is returned as None.
  // Otherwise the projection's index is returned as an int.
  const std::optional<Projection> projection = path.nearest_projection(point, epsilon);
  return projection ? to_int(projection->index) : none();
}

// The documentation texts of both methods are public and kept word for word on purpose,
// including "If the point outside the path" and path_length_from_point's ":rtype: Option[int]"
// (it returns a float or None).
constexpr PathMethod index_from_point_method{
    {"Path2D", "index_from_point", {"point", "epsilon"}, 1},
    "index_from_point($self, point, epsilon=0.01)\n--\n\n"
    "index_from_point(point, epsilon=0.01)\n"
    "\n"
    "Returns the index of the nearest point on the path in front of the given point.\n"
    "If the point outside the path, None is returned\n"
    "\n"
    ":param point: Point of interest\n"
    ":param epsilon: The distance within two points are considered equal\n"
    "\n"
    ":type point: list[float]\n"
    ":type epsilon: float\n"
    "\n"
    ":returns: The index of the nearest point\n"
    ":rtype: Option[int]",
    Access::Shared,
    &index_from_point};

// Reads the same positions and default as index_from_point, and returns the length as a float or
// None when the core finds none.
Ref path_length_from_point(const tg::Path2D& path, const Args& args) {
  const Point point = args.get(0, as_point);
  const double epsilon = args.get_or(1, as_float, 0.01);
  const std::optional<double> length = path.path_length_from_point(point, epsilon);
  return length ? to_float(*length) : none();
}

// Access::Shared matches the const receiver of path_length_from_point.
constexpr PathMethod path_length_from_point_method{
    {"Path2D", "path_length_from_point", {"point", "epsilon"}, 1},
    "path_length_from_point($self, point, epsilon=0.01)\n--\n\n"
    "path_length_from_point(point, epsilon=0.01)\n"
    "\n"
    "Returns the path length from the first point to the given point.\n"
    "If the point outside the path, None is returned\n"
    "\n"
    ":param point: Point of interest\n"
    ":param epsilon: The distance within two points are considered equal\n"
    "\n"
    ":type point: list[float]\n"
    ":type epsilon: float\n"
    "\n"
    ":returns: The path length\n"
    ":rtype: Option[int]",
    Access::Shared,
    &path_length_from_point};

}  // namespace

// Both rows go into the projection group declared in path2d_class.hpp.
std::vector<PyMethodDef> path2d_projection_methods() {
  return {method_def<index_from_point_method>(), method_def<path_length_from_point_method>()};
}

}  // namespace tg::py
