#include "python/binding/pypy_lists.hpp"

#include <cstring>

#include "python/binding/errors.hpp"

namespace tg::py::pypy {

#ifdef PYPY_VERSION

namespace {

struct Helper {
  PyObject* fill_values = nullptr;
  PyObject* fill_points = nullptr;
  PyObject* values_list = nullptr;
  PyObject* points_list = nullptr;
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
  found.values_list = found.fill_points ? attr("values_list") : nullptr;
  found.points_list = found.values_list ? attr("points_list") : nullptr;
  if (found.points_list) {
    h = found;  // the function objects are kept for the life of the process
    state = 1;
    return &h;
  }
  for (PyObject* f : {found.fill_values, found.fill_points, found.values_list, found.points_list})
    Py_XDECREF(f);
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
  PyErr_Clear();
  state = -1;
  return nullptr;
}

// Calls a helper (errors it raises propagate).
Ref call(PyObject* function, PyObject* a, PyObject* b, PyObject* c = nullptr) {
  PyObject* args[] = {a, b, c};
  return Ref::check(PyObject_Vectorcall(function, args, c ? 3 : 2, nullptr));
}

bool answered_true(PyObject* function, PyObject* a, PyObject* b, PyObject* c) {
  return call(function, a, b, c).get() == Py_True;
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
  if (n == 0) return Values{};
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
  if (n == 0) return Points{};
  Points out(static_cast<std::size_t>(n));
  Ref address = address_of(out.data());
  Ref count = Ref::check(PyLong_FromSsize_t(n));
  if (!answered_true(h->fill_points, obj, address.get(), count.get())) return std::nullopt;
  return out;
}

Ref values_list(const double* data, std::size_t n) {
  const Helper* h = helper();
  if (!h) return {};
  if (n == 0) return Ref::check(PyList_New(0));
  Ref address = address_of(data);
  Ref count = Ref::check(PyLong_FromSize_t(n));
  return call(h->values_list, address.get(), count.get());
}

Ref points_list(const Point* data, std::size_t n) {
  const Helper* h = helper();
  if (!h) return {};
  if (n == 0) return Ref::check(PyList_New(0));
  Ref address = address_of(data);
  Ref count = Ref::check(PyLong_FromSize_t(n));
  return call(h->points_list, address.get(), count.get());
}

#else

std::optional<Values> fill_values(PyObject*) { return std::nullopt; }
std::optional<Points> fill_points(PyObject*) { return std::nullopt; }
Ref values_list(const double*, std::size_t) { return {}; }
Ref points_list(const Point*, std::size_t) { return {}; }

#endif

}  // namespace tg::py::pypy
