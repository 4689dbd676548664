// Conversions between Python objects and core values.
//
// `from_*` converters take a borrowed object and return a core value, or set a Python exception
// and unwind (PyErrorAlreadySet). `to_*` converters return a new reference, or unwind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "path2d/points.hpp"
#include "python/binding/buffers.hpp"
#include "python/binding/python.hpp"
#include "runtime/interrupt.hpp"

namespace tg::py {

// ---- Python -> core -----------------------------------------------------------------------
double from_float(PyObject* obj);
std::uint64_t from_unsigned(PyObject* obj);
bool from_bool(PyObject* obj);
Values from_values(PyObject* obj);  // sequence of floats
Point from_point(PyObject* obj);    // one [x, y] pair
Points from_points(PyObject* obj);  // sequence of [x, y] pairs

// Floats (T = double, as from_values) or points (T = Point, as from_points) of an argument, read
// in place when the argument is an aligned, C-contiguous float64 buffer (a NumPy array of the
// right shape) and converted otherwise; the values and the errors are those of the conversion.
// The buffer is held while this lives, so its memory stays and keeps its size (other threads may
// still write to it: a call reads each value once).
template <class T>
class InPlace {
 public:
  explicit InPlace(PyObject* obj);
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;

  std::span<const T> get() const { return view_; }
  std::size_t size() const { return view_.size(); }

 private:
  std::optional<NumericBuffer> buffer_;
  BulkVector<T> copy_;
  std::span<const T> view_;
};
extern template class InPlace<double>;
extern template class InPlace<Point>;

// Converter objects, for `Args::get(i, converter)`.
inline constexpr auto as_float = [](PyObject* o) { return from_float(o); };
inline constexpr auto as_unsigned = [](PyObject* o) { return from_unsigned(o); };
inline constexpr auto as_index = [](PyObject* o) {
  return static_cast<std::size_t>(from_unsigned(o));
};
inline constexpr auto as_bool = [](PyObject* o) { return from_bool(o); };
inline constexpr auto as_values = [](PyObject* o) { return from_values(o); };
inline constexpr auto as_point = [](PyObject* o) { return from_point(o); };
inline constexpr auto as_points = [](PyObject* o) { return from_points(o); };
inline constexpr auto as_values_in_place = [](PyObject* o) { return InPlace<double>(o); };
inline constexpr auto as_points_in_place = [](PyObject* o) { return InPlace<Point>(o); };

// TypeError "'{type}' object cannot be converted to '{target}'".
[[noreturn]] void raise_cannot_convert(PyObject* obj, const char* target);

// ---- core -> Python -----------------------------------------------------------------------
Ref to_float(double v);
Ref to_int(std::uint64_t v);
Ref to_bool(bool v);
Ref to_list(std::span<const double> values);
Ref to_list(std::span<const Point> points);
Ref to_list(std::span<const std::size_t> values);
Ref to_array(std::span<const double> values);  // NumPy float64, shape (n,)
Ref to_array(std::span<const Point> points);   // NumPy float64, shape (n, 2); (0, 0) when empty
Ref to_index_array(std::span<const std::size_t> indices);  // NumPy int64, shape (n,)
Ref none();

// Builds a list from a sequence by converting each item.
template <class Seq, class F>
Ref to_list_of(const Seq& items, F&& convert) {
  Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  tg::InterruptPoll poll(4096);
  for (const auto& item : items) {
    poll.tick();
    PyList_SET_ITEM(list.get(), i++, convert(item).release());
  }
  return list;
}

// A tuple of already converted items (new references, taken over in order).
template <class... Items>
Ref to_tuple(Items&&... items) {
  static_assert((std::is_same_v<std::decay_t<Items>, Ref> && ...), "items are Refs");
  Ref tuple = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(sizeof...(items))));
  Py_ssize_t i = 0;
  (PyTuple_SET_ITEM(tuple.get(), i++, items.release()), ...);
  return tuple;
}

}  // namespace tg::py
