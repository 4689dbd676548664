// Path2D methods: add_associated_values, associated_values, associated_value_np.
#include "python/path2d_class.hpp"

namespace tg::py {

namespace {

// The documentation texts below are public and kept word for word on purpose.
constexpr char add_associated_values_doc[] =
    "add_associated_values($self, values)\n--\n\n"
    "add_associated_values(values)\n"
    "\n"
    "Adds an associated value.\n"
    "\n"
    ":param values: The values that should be added as associated to the path\n"
    "\n"
    ":type values: list[float]\n"
    "\n"
    ":returns: The handle for accessing the associated values again\n"
    ":rtype: int";

// Takes the path exclusively because it stores new values on it. The core reports rejected values
// as a string, which is raised as a TypeError rather than the FatalError used for tg::Error.
Ref add_associated_values(tg::Path2D& path, const Args<add_associated_values_doc>& args) {
  auto result = path.add_associated_values(args.get<"values">(as_values));
  if (auto* message = std::get_if<std::string>(&result)) raise(PyExc_TypeError, *message);
  // Reached with the handle alternative. The handle is what associated_values and
  // associated_value_np take back to find these values.
  return to_int(std::get<std::size_t>(result));
}

constexpr char associated_values_doc[] =
    "associated_values($self, handle)\n--\n\n"
    "associated_values(handle)\n"
    "\n"
    "Returns the respective associated values.\n"
    "\n"
    ":param handle: The handle of the associated values\n"
    "\n"
    ":type handle: int\n"
    "\n"
    ":returns: The associated values\n"
    ":rtype: list[float]";

// associated_values_at returns null for a handle it does not know, and that becomes None rather
// than an error.
Ref associated_values(const tg::Path2D& path, const Args<associated_values_doc>& args) {
  const Values* values = path.associated_values_at(args.get<"handle">(as_index));
  return values ? to_list(std::span(*values)) : none();
}

// The docstring's first line says "associated_values_np" although the method is
// associated_value_np: public text, kept word for word on purpose.
constexpr char associated_value_np_doc[] =
    "associated_value_np($self, handle)\n--\n\n"
    "associated_values_np(handle)\n"
    "\n"
    "Returns the respective associated values.\n"
    "\n"
    ":param handle: The handle of the associated values\n"
    "\n"
    ":type handle: int\n"
    "\n"
    ":returns: The associated values\n"
    ":rtype: numpy.ndarray";

// Same lookup and None case as associated_values, but the result is built with to_array,
// documented as a numpy.ndarray, instead of a list.
Ref associated_value_np(const tg::Path2D& path, const Args<associated_value_np_doc>& args) {
  const Values* values = path.associated_values_at(args.get<"handle">(as_index));
  return values ? to_array(std::span(*values)) : none();
}

}  // namespace

// Listed in methods() of path2d_class.cpp. The order here is the order of the rows added to
// Path2D.
std::vector<PyMethodDef> path2d_associated_values_methods() {
  return {method_def<tg::Path2D, &add_associated_values>(),
          method_def<tg::Path2D, &associated_values>(),
          method_def<tg::Path2D, &associated_value_np>()};
}

}  // namespace tg::py
