#include "python/binding/convert.hpp"

#include <bit>
#include <cstring>

#include "python/binding/buffers.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/host/host.hpp"
#include "python/binding/numpy.hpp"
#include "runtime/memory.hpp"

namespace tg::py {

void raise_cannot_convert(PyObject* obj, const char* target) {
  raise(PyExc_TypeError, "'" + type_name(obj) + "' object cannot be converted to '" + target + "'");
}

// Whether the object's type defines __float__ (looked up on the type, as the interpreter does).
// Keeps a pending exception as it is.
static bool has_float_method(PyObject* obj) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  const int found = PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__float__");
  PyErr_Restore(type, value, traceback);
  return found == 1;
}

double from_float(PyObject* obj) {
  // A float (or subclass) is taken by its own value, whatever its __float__ says: some
  // interpreters call an overriding __float__ of a subclass, CPython does not.
  if (PyFloat_Check(obj)) return PyFloat_AS_DOUBLE(obj);
  const double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) {
    // Interpreters whose float conversion predates __index__ support get it here, for types
    // without __float__ only: the error of a failing __float__ stands.
    if (!PyErr_ExceptionMatches(PyExc_TypeError) || !PyIndex_Check(obj) || has_float_method(obj))
      throw_error_already_set();
    PyErr_Clear();
    Ref index = Ref::check(PyNumber_Index(obj));
    const double w = PyLong_AsDouble(index.get());
    if (w == -1.0 && PyErr_Occurred()) throw_error_already_set();
    return w;
  }
  return v;
}

std::uint64_t from_unsigned(PyObject* obj) {
  Ref index;
  if (!PyLong_Check(obj)) {
    index = Ref::check(PyNumber_Index(obj));
    obj = index.get();
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(obj);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_error_already_set();
  return v;
}

static bool is_numpy_bool(PyObject* obj) {
  Ref type = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
  Ref name = Ref::steal(PyObject_GetAttrString(type.get(), "__name__"));
  Ref module = Ref::steal(name ? PyObject_GetAttrString(type.get(), "__module__") : nullptr);
  if (!name || !module) {
    PyErr_Clear();
    return false;
  }
  const char* n = PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
  const char* m = PyUnicode_Check(module.get()) ? PyUnicode_AsUTF8(module.get()) : nullptr;
  if (!n || !m) {
    PyErr_Clear();
    return false;
  }
  return std::strcmp(m, "numpy") == 0 &&
         (std::strcmp(n, "bool_") == 0 || std::strcmp(n, "bool") == 0);
}

bool from_bool(PyObject* obj) {
  if (PyBool_Check(obj)) return obj == Py_True;
  if (is_numpy_bool(obj)) {
    const int v = PyObject_IsTrue(obj);
    if (v < 0) throw_error_already_set();
    return v != 0;
  }
  raise_cannot_convert(obj, "PyBool");
}

// ---- sequences ------------------------------------------------------------------------------

namespace {

// A released memoryview raises ValueError on any use; asking one for its buffer crashes some
// interpreters (PyPy), so it is asked for an attribute first.
void refuse_released_memoryview(PyObject* obj) {
  if (!PyMemoryView_Check(obj)) return;
  Ref probe = Ref::check(PyObject_GetAttrString(obj, "nbytes"));
}

// The checks every "sequence of ..." conversion makes before iterating.
void check_sequence_of_items(PyObject* obj) {
  if (PyUnicode_Check(obj))
    raise(PyExc_TypeError, "a str cannot be extracted as a sequence of values");
  if (!PySequence_Check(obj)) raise_cannot_convert(obj, "Sequence");
  refuse_released_memoryview(obj);
}

// Reserves room for the sequence's length when it can be known; a failure here is ignored.
template <class T>
void reserve_for(BulkVector<T>& out, PyObject* obj) {
  const Py_ssize_t hint = PySequence_Size(obj);
  if (hint < 0) {
    // Only a hint, but Ctrl-C, exhausted memory and exit requests are not to be lost.
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) ||
        PyErr_ExceptionMatches(PyExc_MemoryError) || PyErr_ExceptionMatches(PyExc_SystemExit))
      throw_error_already_set();
    PyErr_Clear();
    return;
  }
  try {
    out.reserve(static_cast<std::size_t>(hint));
  } catch (const std::exception&) {
    // A length that cannot be reserved up front; the items still decide.
  }
}

template <class T, class F>
BulkVector<T> iterate(PyObject* obj, F&& convert_item) {
  BulkVector<T> out;
  reserve_for(out, obj);
  Ref it = Ref::check(PyObject_GetIter(obj));
  tg::InterruptPoll poll(1024);  // an item can cost microseconds (a NumPy row on PyPy)
  while (PyObject* raw = PyIter_Next(it.get())) {
    Ref item = Ref::steal(raw);
    poll.tick();
    out.push_back(convert_item(item.get()));
  }
  if (PyErr_Occurred()) throw_error_already_set();
  return out;
}

// Item conversion of exact lists and tuples by index: the same items in the same order as their
// iterators give (a list's iterator also reads the current length before every item, so a list
// changed by an item's conversion behaves alike), without the iterator's overhead.
template <class T, class F>
BulkVector<T> convert_exact(PyObject* obj, F&& convert_item) {
  BulkVector<T> out;
  reserve_for(out, obj);
  const bool is_list = PyList_CheckExact(obj);
  tg::InterruptPoll poll(1024);
  for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(obj) : PyTuple_GET_SIZE(obj)); ++i) {
    poll.tick();
    Ref item = Ref::borrow(is_list ? PyList_GET_ITEM(obj, i) : PyTuple_GET_ITEM(obj, i));
    out.push_back(convert_item(item.get()));
  }
  return out;
}

bool is_exact_list_or_tuple(PyObject* obj) {
  return PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
}

// A point given as an exact tuple or list of two exact floats: its values, read directly.
std::optional<Point> exact_float_pair(PyObject* obj) {
  PyObject *x, *y;
  if (PyTuple_CheckExact(obj) && PyTuple_GET_SIZE(obj) == 2) {
    x = PyTuple_GET_ITEM(obj, 0);
    y = PyTuple_GET_ITEM(obj, 1);
  } else if (PyList_CheckExact(obj) && PyList_GET_SIZE(obj) == 2) {
    x = PyList_GET_ITEM(obj, 0);
    y = PyList_GET_ITEM(obj, 1);
  } else {
    return std::nullopt;
  }
  if (!PyFloat_CheckExact(x) || !PyFloat_CheckExact(y)) return std::nullopt;
  return Point{PyFloat_AS_DOUBLE(x), PyFloat_AS_DOUBLE(y)};
}

}  // namespace

// Every route below gives the values, errors and order of checks of the item-by-item conversion
// (str refusal, sequence check, length hint, then each item in order); the faster routes only
// take inputs on which no user code can run and no error can occur, or read what the items would
// give (numeric buffers).

Values from_values(PyObject* obj) {
  // Exact lists and tuples pass the sequence checks; they are not asked (each check is a call
  // into the interpreter on some of them).
  const bool exact = is_exact_list_or_tuple(obj);
  if (!exact) check_sequence_of_items(obj);
  host::collect_if_native_grew();
  if constexpr (host::is_pypy) {
    if (exact) {
      if (auto values = host::fill_values(obj)) return std::move(*values);
    }
  }
  if (!exact) {
    NumericBuffer buffer(obj);
    if (buffer.usable() && buffer.ndim() == 1) {
      Values values(buffer.shape(0));
      buffer.read_1d(values.data());
      return values;
    }
  }
  if (!host::is_pypy && exact) return convert_exact<double>(obj, from_float);
  return iterate<double>(obj, from_float);
}

Point from_point(PyObject* obj) {
  // A single pair is read directly also on PyPy: a call into the helper costs more than the C
  // copies of two items.
  if (auto p = exact_float_pair(obj)) return *p;
  if (!PySequence_Check(obj)) raise_cannot_convert(obj, "Sequence");
  if (!is_exact_list_or_tuple(obj)) {
    refuse_released_memoryview(obj);
    NumericBuffer buffer(obj);
    if (buffer.usable() && buffer.ndim() == 1 && buffer.shape(0) == 2) {
      Point p;
      buffer.read_1d(p.data());
      return p;
    }
  }
  const Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) throw_error_already_set();
  if (n != 2)
    raise(PyExc_ValueError, "expected a sequence of length 2 (got " + std::to_string(n) + ")");
  Point p;
  for (Py_ssize_t i = 0; i < 2; ++i) {
    Ref item = Ref::check(PySequence_GetItem(obj, i));
    p[static_cast<std::size_t>(i)] = from_float(item.get());
  }
  return p;
}

Points from_points(PyObject* obj) {
  // Exact lists and tuples pass the sequence checks; they are not asked (each check is a call
  // into the interpreter on some of them).
  const bool exact = is_exact_list_or_tuple(obj);
  if (!exact) check_sequence_of_items(obj);
  host::collect_if_native_grew();
  if constexpr (host::is_pypy) {
    if (exact) {
      if (auto points = host::fill_points(obj)) return std::move(*points);
    }
  }
  if (!exact) {
    NumericBuffer buffer(obj);
    if (buffer.usable() && buffer.ndim() == 2 && buffer.shape(1) == 2) {
      Points points(buffer.shape(0));
      buffer.read_rows_of_2(points.empty() ? nullptr : points.front().data());
      return points;
    }
  }
  if (!host::is_pypy && exact) return convert_exact<Point>(obj, from_point);
  return iterate<Point>(obj, from_point);
}

template <class T>
InPlace<T>::InPlace(PyObject* obj) {
  constexpr int ndim = std::is_same_v<T, Point> ? 2 : 1;
  if (!is_exact_list_or_tuple(obj)) {
    check_sequence_of_items(obj);
    buffer_.emplace(obj);
    const double* data = buffer_->doubles_in_place();
    if (data && buffer_->usable() && buffer_->ndim() == ndim &&
        (ndim == 1 || buffer_->shape(1) == 2)) {
      view_ = {reinterpret_cast<const T*>(data), buffer_->shape(0)};
      return;
    }
    buffer_.reset();
  }
  if constexpr (ndim == 2) {
    copy_ = from_points(obj);
  } else {
    copy_ = from_values(obj);
  }
  view_ = copy_;
}

template class InPlace<double>;
template class InPlace<Point>;

// ---- core -> Python -------------------------------------------------------------------------

namespace {

// The result object `make` builds; when memory runs out on the way, the allocator's kept blocks
// are given back and it is built once more before MemoryError reaches the caller.
template <class F>
Ref with_memory_retry(F&& make) {
  try {
    return make();
  } catch (const PyErrorAlreadySet&) {
    if (!PyErr_ExceptionMatches(PyExc_MemoryError) || !tg::release_kept_blocks()) throw;
    PyErr_Clear();
  }
  return make();
}

}  // namespace

Ref to_float(double v) { return Ref::check(PyFloat_FromDouble(v)); }
Ref to_int(std::uint64_t v) { return Ref::check(PyLong_FromUnsignedLongLong(v)); }
Ref to_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Ref none() { return Ref::borrow(Py_None); }

Ref to_list(std::span<const double> values) {
  return with_memory_retry([&] {
    if constexpr (host::is_pypy) {
      if (Ref list = host::values_list(values.data(), values.size())) return list;
    }
    return to_list_of(values, to_float);
  });
}

Ref to_list(std::span<const std::size_t> values) {
  return with_memory_retry(
      [&] { return to_list_of(values, [](std::size_t v) { return to_int(v); }); });
}

Ref to_list(std::span<const Point> points) {
  return with_memory_retry([&] {
    if constexpr (host::is_pypy) {
      if (Ref list = host::points_list(points.data(), points.size())) return list;
    }
    return to_list_of(points, [](const Point& p) {
      Ref pair = Ref::check(PyList_New(2));
      PyList_SET_ITEM(pair.get(), 0, to_float(p[0]).release());
      PyList_SET_ITEM(pair.get(), 1, to_float(p[1]).release());
      return pair;
    });
  });
}

Ref to_array(std::span<const double> values) {
  return with_memory_retry(
      [&] { return new_float64_array({values.size()}, values.data(), values.size()); });
}

Ref to_array(std::span<const Point> points) {
  const std::size_t n = points.size();
  return with_memory_retry([&] {
    return new_float64_array({n, n ? 2u : 0u}, n ? points.front().data() : nullptr, 2 * n);
  });
}

Ref to_index_array(std::span<const std::size_t> indices) {
  return new_int64_array(indices.data(), indices.size());
}

}  // namespace tg::py
