// Path2D methods binding src/path2d/projection/: index_from_point, path_length_from_point and
// sub_path.
#include "python/path2d/record.hpp"

namespace tg::py {

namespace {

// The documentation texts of both methods are public and kept word for word on purpose,
// including "If the point outside the path" and path_length_from_point's ":rtype: Option[int]"
// (it returns a float or None).
constexpr char index_from_point_doc[] =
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
    ":rtype: Option[int]";

// A point is required here, unlike sub_path, where start and end may be None.
Ref index_from_point(const tg::Path2D& path, const Args<index_from_point_doc>& args) {
  const Point point = args.get<"point">(as_point);
  const double epsilon = args.get<"epsilon">(as_float);
  // epsilon is passed through unchanged to nearest_projection, which decides whether the point
  // projects onto the path at all.
  const std::optional<Projection> projection = path.nearest_projection(point, epsilon);
  // Only the projection's index reaches Python; None is returned when there is no projection.
  return projection ? to_int(projection->index) : none();
}

constexpr char path_length_from_point_doc[] =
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
    ":rtype: Option[int]";

// Shares the arguments and the None case of index_from_point, but returns a length, not an index.
Ref path_length_from_point(const tg::Path2D& path, const Args<path_length_from_point_doc>& args) {
  const Point point = args.get<"point">(as_point);
  const double epsilon = args.get<"epsilon">(as_float);
  const std::optional<double> length = path.path_length_from_point(point, epsilon);
  // The result is a float or None, even though the docstring's :rtype: says Option[int].
  return length ? to_float(*length) : none();
}

}  // namespace

// These two rows form one group; sub_path has its own group, listed right after this one in
// record.cpp.
std::vector<PyMethodDef> path2d_projection_methods() {
  return {method_def<tg::Path2D, &index_from_point>(),
          method_def<tg::Path2D, &path_length_from_point>()};
}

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

// start and end may each be None, which the docstring reads as the path's beginning and end
// respectively.
Ref sub_path(const tg::Path2D& path, const Args<sub_path_doc>& args) {
  const std::optional<Point> start = args.get<"start">(as_point);
  const std::optional<Point> end = args.get<"end">(as_point);
  const double epsilon = args.get<"epsilon">(as_float);
  // The optional overload of to_python turns an empty result into None, although the docstring
  // promises a Path2D.
  return to_python(path.sub_path(start, end, epsilon));
}

}  // namespace

// A single-row group, listed after the projection group in the Path2D class's method order.
std::vector<PyMethodDef> path2d_sub_path_methods() { return {method_def<tg::Path2D, &sub_path>()}; }

}  // namespace tg::py
