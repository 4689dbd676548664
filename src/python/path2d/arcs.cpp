// Path2D methods: arc segments and circle-fit curvature.
#include "python/path2d/record.hpp"

namespace tg::py {

namespace {

// The documentation texts are public and kept word for word on purpose, including the deep
// indentation of the continued ":param max_rmse:" line.
constexpr char compute_circle_fit_curvature_doc[] =
    "compute_circle_fit_curvature($self, max_rmse=0.15)\n--\n\n"
    "compute_circle_fit_curvature(max_rmse=0.15)\n"
    "\n"
    "Computes the curvature by decomposing the path into arc segments.\n"
    "\n"
    ":param max_rmse: The maximum RMSE (root mean squared error) that is not exceeded when\n"
    "                    fitting the arc segments\n"
    "\n"
    ":type max_rmse: float\n"
    "\n"
    ":returns: The curvature of the path\n"
    ":rtype: list[float]";

// max_rmse takes its default of 0.15 from the text signature in the docstring when the caller
// omits it.
Ref compute_circle_fit_curvature(const tg::Path2D& path,
                                 const Args<compute_circle_fit_curvature_doc>& args) {
  const double max_rmse = args.get<"max_rmse">(as_float);
  const tg::Values curvature = path.compute_circle_fit_curvature(max_rmse);
  // The curvature values are copied into a new Python list of floats.
  return to_list(std::span(curvature));
}

constexpr char find_circle_segments_doc[] =
    "find_circle_segments($self, start, end, max_rmse=0.15)\n--\n\n"
    "find_circle_segments(start, end, max_rmse=0.15)\n"
    "\n"
    "Decomposes the path into its circle segments, such that the maximum\n"
    "RMSE (root mean squared error) is not exceeded.\n"
    "\n"
    ":param start: Index of point to start from\n"
    ":param end: Index of point to stop with\n"
    ":param max_rmse: Maximum RMSE\n"
    "\n"
    ":type start: int\n"
    ":type end: int\n"
    ":type max_rmse: float\n"
    "\n"
    ":returns: The list of arc segments\n"
    ":rtype: list[tuple[int, int, float]]";

Ref find_circle_segments(const tg::Path2D& path, const Args<find_circle_segments_doc>& args) {
  // start and end are converted as indices only; any range checking is left to
  // Path2D::find_circle_segments.
  const std::size_t start = args.get<"start">(as_index);
  const std::size_t end = args.get<"end">(as_index);
  const double max_rmse = args.get<"max_rmse">(as_float);
  // Each ArcSegment becomes a (start, end, curvature) tuple, matching the docstring's
  // list[tuple[int, int, float]].
  return to_list_of(path.find_circle_segments(start, end, max_rmse), [](const tg::ArcSegment& s) {
    return to_tuple(to_int(s.start), to_int(s.end), to_float(s.curvature));
  });
}

}  // namespace

// Both rows are gathered by the Path2D class's method list in record.cpp, first among its groups.
std::vector<PyMethodDef> path2d_circle_fit_methods() {
  return {method_def<tg::Path2D, &compute_circle_fit_curvature>(),
          method_def<tg::Path2D, &find_circle_segments>()};
}

}  // namespace tg::py
