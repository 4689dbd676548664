#include "python/binding/pypy_lists.hpp"

#include <cstring>

#include "python/binding/errors.hpp"

namespace tg::py::pypy {

#ifdef PYPY_VERSION

namespace {

struct Helper {
  PyObject* fill_values = nullptr;
  PyObject* fill_points = nullptr;
  PyObject* fill_point = nullptr;
  PyObject* values_list = nullptr;
  PyObject* points_list = nullptr;
  const double* point = nullptr;  // the buffer fill_point writes to
};

// The helper module, imported on first use; nullptr when it cannot be had (then the item-by-item
// conversion serves every input). An interruption during the import propagates and the import is
// tried again next time.
const Helper* helper() {
  static int state = 0;  // 0 not tried, 1 ready, -1 unavailable; guarded by the interpreter lock
  static Helper h;
  if (state == 1) return &h;
  if (state == -1) return nullptr;
  Ref module = Ref::steal(PyImport_ImportModule("trackgeom._pypy_convert"));
  auto attr = [&](const char* name) -> PyObject* {
    return module ? PyObject_GetAttrString(module.get(), name) : nullptr;
  };
  Helper found;
  found.fill_values = attr("fill_values");
  found.fill_points = found.fill_values ? attr("fill_points") : nullptr;
  found.fill_point = found.fill_points ? attr("fill_point") : nullptr;
  found.values_list = found.fill_point ? attr("values_list") : nullptr;
  found.points_list = found.values_list ? attr("points_list") : nullptr;
  Ref address = Ref::steal(found.points_list ? attr("point_address") : nullptr);
  void* point = address ? PyLong_AsVoidPtr(address.get()) : nullptr;
  if (point && !PyErr_Occurred()) {
    found.point = static_cast<const double*>(point);
    h = found;  // the function objects are kept for the life of the process
    state = 1;
    return &h;
  }
  for (PyObject* f : {found.fill_values, found.fill_points, found.fill_point, found.values_list, found.points_list})
    Py_XDECREF(f);
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
  PyErr_Clear();
  state = -1;
  return nullptr;
}

// Calls a helper; true when it answered True. Errors it raises propagate.
bool answered_true(PyObject* function, PyObject* a, PyObject* b = nullptr, PyObject* c = nullptr) {
  Ref result = Ref::check(PyObject_CallFunctionObjArgs(function, a, b, c, nullptr));
  return result.get() == Py_True;
}

Ref address_of(const void* p) { return Ref::check(PyLong_FromVoidPtr(const_cast<void*>(p))); }

Py_ssize_t exact_size(PyObject* obj) {
  return PyList_CheckExact(obj) ? PyList_GET_SIZE(obj) : PyTuple_GET_SIZE(obj);
}

}  // namespace

std::optional<Values> fill_values(PyObject* obj) {
  const Helper* h = helper();
  if (!h) return std::nullopt;
  const Py_ssize_t n = exact_size(obj);
  Values out(static_cast<std::size_t>(n));
  Ref address = address_of(out.data());
  Ref count = Ref::check(PyLong_FromSsize_t(n));
  if (!answered_true(h->fill_values, obj, address.get(), count.get())) return std::nullopt;
  return out;
}

std::optional<Points> fill_points(PyObject* obj) {
  const Helper* h = helper();
  if (!h) return std::nullopt;
  const Py_ssize_t n = exact_size(obj);
  Points out(static_cast<std::size_t>(n));
  Ref address = address_of(out.data());
  Ref count = Ref::check(PyLong_FromSsize_t(n));
  if (!answered_true(h->fill_points, obj, address.get(), count.get())) return std::nullopt;
  return out;
}

std::optional<Point> fill_point(PyObject* obj) {
  if (!PyTuple_CheckExact(obj) && !PyList_CheckExact(obj)) return std::nullopt;
  const Helper* h = helper();
  if (!h || !answered_true(h->fill_point, obj)) return std::nullopt;
  return Point{h->point[0], h->point[1]};
}

Ref values_list(const double* data, std::size_t n) {
  const Helper* h = helper();
  if (!h) return {};
  if (n == 0) return Ref::check(PyList_New(0));
  Ref address = address_of(data);
  Ref count = Ref::check(PyLong_FromSize_t(n));
  return Ref::check(PyObject_CallFunctionObjArgs(h->values_list, address.get(), count.get(), nullptr));
}

Ref points_list(const Point* data, std::size_t n) {
  const Helper* h = helper();
  if (!h) return {};
  if (n == 0) return Ref::check(PyList_New(0));
  Ref address = address_of(data);
  Ref count = Ref::check(PyLong_FromSize_t(n));
  return Ref::check(PyObject_CallFunctionObjArgs(h->points_list, address.get(), count.get(), nullptr));
}

#else

std::optional<Values> fill_values(PyObject*) { return std::nullopt; }
std::optional<Points> fill_points(PyObject*) { return std::nullopt; }
std::optional<Point> fill_point(PyObject*) { return std::nullopt; }
Ref values_list(const double*, std::size_t) { return {}; }
Ref points_list(const Point*, std::size_t) { return {}; }

#endif

}  // namespace tg::py::pypy
