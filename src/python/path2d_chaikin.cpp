// Path2D method: Chaikin smoothing.
#include "python/path2d_class.hpp"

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

}  // namespace tg::py
