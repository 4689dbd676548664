// Path2D, binding src/path2d/record/: constructor, properties, __repr__, associated values and
// the list of the class's methods.
#include "python/path2d/record.hpp"

#include "python/binding/text.hpp"

namespace tg::py {

namespace {

// A new Path2D object for a record. Its native size is reported to the interpreter by the
// generic layer (new_object): tracemalloc on CPython, memory pressure and paced collections on
// PyPy.
Ref new_path_object(tg::Path2D&& path, PyTypeObject* type) {
  return new_object(std::move(path), type);
}

// Public text, kept word for word on purpose.
constexpr char class_doc[] =
    "Path2D(points=None, x=None, y=None)\n--\n\n"
    "Path2D(points=None, x=None, y=None)\n"
    "\n"
    "Class storing a 2D path.\n"
    "\n"
    ":param points: List of points\n"
    ":param x: List of x coordinates\n"
    ":param y: List of y coordinates\n"
    "\n"
    ":type points: list[list[float]]\n"
    ":type x: list[float]\n"
    ":type y: list[float]";

Ref path2d_new(PyTypeObject* type, const Args<class_doc>& args) {
  auto points = args.get<"points">(as_points);
  auto x = args.get<"x">(as_values);
  auto y = args.get<"y">(as_values);
  if (points && !x && !y) return new_path_object(tg::Path2D::from_points(std::move(*points)), type);
  if (!points && x && y)
    return new_path_object(tg::Path2D::from_coordinates(std::move(*x), std::move(*y)), type);
  // Public error text (a TypeError), kept word for word on purpose.
  raise(PyExc_TypeError, "Create path either from points or coordinates");
}

void append_cache(std::string& out, const auto* cache) {
  if (!cache) {
    out += "None";
    return;
  }
  out += "Some(";
  append_list(out, std::span(*cache));
  out += ')';
}

// The text rendering's layout is public and kept as it is on purpose: the path nested in a
// "Path2D { path: ... }" wrapper, the caches as None or Some([...]), floats written by
// append_list. A cache that another thread fills while this one writes is shown as it was when
// its turn came (filled caches never change).
Ref repr_of(const tg::Path2D& p) {
  std::string out = "Path2D { path: Path2D { points: ";
  append_list(out, std::span(p.points));
  out += ", x: ";
  append_list(out, std::span(p.x()));
  out += ", y: ";
  append_list(out, std::span(p.y()));
  out += ", path_length_per_point: ";
  append_cache(out, p.path_length_per_point_if_filled());
  out += ", orientation: ";
  append_cache(out, p.orientation_if_filled());
  out += ", unit_tangent_vector: ";
  append_cache(out, p.unit_tangent_vector_if_filled());
  out += ", curvature: ";
  append_cache(out, p.curvature_if_filled());
  out += ", associated_values: [";
  for (std::size_t i = 0; i < p.associated_values.size(); ++i) {
    if (i) out += ", ";
    append_list(out, std::span(p.associated_values[i]));
  }
  out += "] } }";
  return Ref::check(PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size())));
}

PyObject* path2d_repr(PyObject* self) {
  return slot([&] {
    Object<tg::Path2D>& obj = receiver<tg::Path2D>(self);
    SharedBorrow borrow(obj.borrow);
    return with_native_report(obj, [&] { return repr_of(obj.value); });
  });
}

const std::vector<Getter<tg::Path2D>> getters = {
    {"points", [](const tg::Path2D& p) { return to_list(std::span(p.points)); }},
    {"points_np", [](const tg::Path2D& p) { return to_array(std::span(p.points)); }},
    {"x", [](const tg::Path2D& p) { return to_list(std::span(p.x())); }},
    {"x_np", [](const tg::Path2D& p) { return to_array(std::span(p.x())); }},
    {"y", [](const tg::Path2D& p) { return to_list(std::span(p.y())); }},
    {"y_np", [](const tg::Path2D& p) { return to_array(std::span(p.y())); }},
    {"path_length_per_point",
     [](const tg::Path2D& p) { return to_list(std::span(p.path_length_per_point())); }},
    {"path_length_per_point_np",
     [](const tg::Path2D& p) { return to_array(std::span(p.path_length_per_point())); }},
    {"length", [](const tg::Path2D& p) { return to_float(p.length()); }},
    {"orientation", [](const tg::Path2D& p) { return to_list(std::span(p.orientation())); }},
    {"orientation_np", [](const tg::Path2D& p) { return to_array(std::span(p.orientation())); }},
    {"unit_tangent_vector",
     [](const tg::Path2D& p) { return to_list(std::span(p.unit_tangent_vector())); }},
    {"unit_tangent_vector_np",
     [](const tg::Path2D& p) { return to_array(std::span(p.unit_tangent_vector())); }},
    {"curvature", [](const tg::Path2D& p) { return to_list(std::span(p.curvature())); }},
    {"curvature_np", [](const tg::Path2D& p) { return to_array(std::span(p.curvature())); }},
};

std::vector<PyMethodDef> methods() {
  std::vector<PyMethodDef> all;
  using Group = std::vector<PyMethodDef> (*)();
  const std::vector<Group> groups = {
      // In the order the class lists them.
      &path2d_circle_fit_methods,  &path2d_resampling_methods,        &path2d_elastic_band_methods,
      &path2d_chaikin_methods,     &path2d_projection_methods,        &path2d_sub_path_methods,
      &path2d_point_order_methods, &path2d_associated_values_methods,
  };
  for (Group group : groups) {
    for (const PyMethodDef& def : group()) all.push_back(def);
  }
  return all;
}

}  // namespace

PyObject* path2d_type() {
  if (!ClassInfo<tg::Path2D>::type) {
    Ref type = create_type({
        .name = ClassInfo<tg::Path2D>::name,
        .doc = class_doc,
        .basicsize = sizeof(Object<tg::Path2D>),
        .slots = {{Py_tp_new, constructor_slot<tg::Path2D, &path2d_new>()},
                  {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<tg::Path2D>)},
                  {Py_tp_repr, reinterpret_cast<void*>(&path2d_repr)}},
        .getset = getset_of(getters),
        .methods = methods(),
    });
    ClassInfo<tg::Path2D>::type = reinterpret_cast<PyTypeObject*>(type.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<tg::Path2D>::type);
}

Ref to_python(tg::Path2D&& path) {
  return new_path_object(std::move(path), reinterpret_cast<PyTypeObject*>(path2d_type()));
}

Ref to_python(std::optional<tg::Path2D>&& path) {
  return path ? to_python(std::move(*path)) : none();
}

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

Ref add_associated_values(tg::Path2D& path, const Args<add_associated_values_doc>& args) {
  auto result = path.add_associated_values(args.get<"values">(as_values));
  if (auto* message = std::get_if<std::string>(&result)) raise(PyExc_TypeError, *message);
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

Ref associated_value_np(const tg::Path2D& path, const Args<associated_value_np_doc>& args) {
  const Values* values = path.associated_values_at(args.get<"handle">(as_index));
  return values ? to_array(std::span(*values)) : none();
}

}  // namespace

std::vector<PyMethodDef> path2d_associated_values_methods() {
  return {method_def<tg::Path2D, &add_associated_values>(),
          method_def<tg::Path2D, &associated_values>(),
          method_def<tg::Path2D, &associated_value_np>()};
}

}  // namespace tg::py
