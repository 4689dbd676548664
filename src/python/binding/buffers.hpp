// Reading numeric buffers (NumPy arrays, array.array, memoryview, bytes) directly, whatever their
// strides and element type, with the values the item-by-item conversion would give: each element
// converted to double the way the exporter's scalar converts itself (C casts for integers and
// float32, exact widening for float16, 0/1 for bool).
#pragma once

#include <cstddef>

#include "python/binding/python.hpp"

namespace tg::py {

class NumericBuffer {
 public:
  // Takes the object's buffer when it offers one whose element type is understood; otherwise
  // the buffer is not usable (and no exception is left set).
  explicit NumericBuffer(PyObject* obj);
  ~NumericBuffer();
  NumericBuffer(const NumericBuffer&) = delete;
  NumericBuffer& operator=(const NumericBuffer&) = delete;

  bool usable() const { return load_ != nullptr; }
  int ndim() const { return view_.ndim; }
  std::size_t shape(int d) const { return static_cast<std::size_t>(view_.shape[d]); }

  // One-dimensional: writes shape(0) values to `out`.
  void read_1d(double* out) const;
  // Two-dimensional with shape(1) == 2: writes shape(0) rows as 2 * shape(0) values to `out`.
  void read_rows_of_2(double* out) const;
  // The elements themselves when they are aligned, C-contiguous float64 in native byte order
  // (valid while this buffer is held), else null.
  const double* doubles_in_place() const;

  // Readers of one element type: a strided run of values, and rows of two.
  struct Readers {
    void (*one)(const char* first, Py_ssize_t step, std::size_t n, double* out);
    void (*two)(const char* first_row, Py_ssize_t step, Py_ssize_t column, std::size_t n,
                double* out);
  };
  using Load = const Readers*;

 private:
  Py_buffer view_{};
  bool held_ = false;
  Load load_ = nullptr;
  bool contiguous_double_ = false;  // C-contiguous native float64: a plain copy
};

}  // namespace tg::py
