// Lists and tuples in and out (host.hpp).
#include <cstring>
#include <iterator>

#include "python/binding/errors.hpp"
#include "python/binding/host/host.hpp"

namespace tg::py::host {

#ifdef PYPY_VERSION

namespace {

struct Helper {
  PyObject* fill_values = nullptr;
  PyObject* fill_points = nullptr;
  PyObject* values_list = nullptr;
  PyObject* points_list = nullptr;
  // The same for small inputs and results, through the helper's own buffer: its first double
  // holds the count, then up to `scratch_capacity` values.
  PyObject* fill_values_small = nullptr;
  PyObject* fill_points_small = nullptr;
  PyObject* values_list_small = nullptr;
  PyObject* points_list_small = nullptr;
  double* scratch = nullptr;
  std::size_t scratch_capacity = 0;
};

// Set while a call uses the helper's buffer. A call made meanwhile (by another thread while the
// helper runs Python code) takes the route with its own memory. Guarded by the interpreter lock.
bool scratch_in_use = false;

class ScratchUse {
 public:
  explicit ScratchUse(const Helper& h, std::size_t doubles)
      : taken_(!scratch_in_use && h.scratch && doubles <= h.scratch_capacity) {
    if (taken_) scratch_in_use = true;
  }
  ~ScratchUse() {
    if (taken_) scratch_in_use = false;
  }
  ScratchUse(const ScratchUse&) = delete;
  ScratchUse& operator=(const ScratchUse&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  bool taken_;
};

// The helper module, imported on first use; nullptr when it cannot be had (then the item-by-item
// conversion serves every input). An interruption during the import propagates and the import is
// tried again next time. The import runs Python code, during which other threads may set the
// helper up first; the one set up first stays (a call may be using it).
const Helper* helper() {
  static int state = 0;  // 0 not tried, 1 ready, -1 unavailable; guarded by the interpreter lock
  static Helper h;
  if (state == 1) return &h;
  if (state == -1) return nullptr;
  Ref module = Ref::steal(PyImport_ImportModule("trackgeom._pypy_convert"));
  auto attr = [&](const char* name) -> PyObject* {
    return module ? PyObject_GetAttrString(module.get(), name) : nullptr;
  };
  const char* const names[] = {"fill_values",       "fill_points",       "values_list",
                               "points_list",       "fill_values_small", "fill_points_small",
                               "values_list_small", "points_list_small"};
  PyObject* found[std::size(names)] = {};
  bool complete = static_cast<bool>(module);
  for (std::size_t i = 0; complete && i < std::size(names); ++i)
    complete = (found[i] = attr(names[i])) != nullptr;
  double* scratch = nullptr;
  std::size_t capacity = 0;
  if (complete) {
    // The buffer's address and size; without them the small routes are left unused.
    Ref address = Ref::steal(PyObject_CallMethod(module.get(), "scratch_address", nullptr));
    Ref size = Ref::steal(address ? attr("SCRATCH_DOUBLES") : nullptr);
    const std::size_t n = size ? PyLong_AsSize_t(size.get()) : 0;
    void* p = address ? PyLong_AsVoidPtr(address.get()) : nullptr;
    if (PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_Exception)) {
        for (PyObject* f : found) Py_XDECREF(f);
        throw_error_already_set();
      }
      PyErr_Clear();
    } else if (p && n != static_cast<std::size_t>(-1)) {
      scratch = static_cast<double*>(p);
      capacity = n;
    }
  }
  if (complete && state == 0) {
    // The function objects (and the module holding the buffer) are kept for the life of the
    // process.
    h = Helper{found[0], found[1], found[2], found[3], found[4],
               found[5], found[6], found[7], scratch,  capacity};
    (void)module.release();
    state = 1;
    return &h;
  }
  for (PyObject* f : found) Py_XDECREF(f);
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
  PyErr_Clear();
  // Another thread set the helper up while this one ran the import: its helper stays.
  if (state == 1) return &h;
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

// The count the helper stored in its buffer.
std::size_t scratch_count(const Helper& h) { return static_cast<std::size_t>(h.scratch[0]); }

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
  if (ScratchUse use{*h, static_cast<std::size_t>(n)}) {
    if (Ref::check(PyObject_CallOneArg(h->fill_values_small, obj)).get() != Py_True)
      return std::nullopt;
    const std::size_t count = scratch_count(*h);
    if (count > h->scratch_capacity) return std::nullopt;
    return Values(h->scratch + 1, h->scratch + 1 + count);
  }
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
  if (ScratchUse use{*h, 2 * static_cast<std::size_t>(n)}) {
    if (Ref::check(PyObject_CallOneArg(h->fill_points_small, obj)).get() != Py_True)
      return std::nullopt;
    const std::size_t count = scratch_count(*h);
    if (2 * count > h->scratch_capacity) return std::nullopt;
    Points out(count);
    if (count) std::memcpy(out.front().data(), h->scratch + 1, 2 * count * sizeof(double));
    return out;
  }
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
  if (ScratchUse use{*h, n}) {
    h->scratch[0] = static_cast<double>(n);
    std::memcpy(h->scratch + 1, data, n * sizeof(double));
    return Ref::check(PyObject_CallNoArgs(h->values_list_small));
  }
  Ref address = address_of(data);
  Ref count = Ref::check(PyLong_FromSize_t(n));
  return call(h->values_list, address.get(), count.get());
}

Ref points_list(const Point* data, std::size_t n) {
  const Helper* h = helper();
  if (!h) return {};
  if (n == 0) return Ref::check(PyList_New(0));
  if (ScratchUse use{*h, 2 * n}) {
    h->scratch[0] = static_cast<double>(n);
    std::memcpy(h->scratch + 1, data->data(), 2 * n * sizeof(double));
    return Ref::check(PyObject_CallNoArgs(h->points_list_small));
  }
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

}  // namespace tg::py::host
