/*
 * Reads numeric buffers as doubles. The constructor takes a read-only strided view and rejects
 * suboffsets, dimensions other than 1 or 2, missing shape or strides, and negative extents; it
 * then picks a `Readers` pair from the format and item size. A null pair leaves the buffer
 * unusable. Each pair is one static table per element type and byte order, so its address tells
 * when the view is native float64, which, when C-contiguous, is copied with `memcpy` instead of
 * read element by element.
 */
#include "python/binding/buffers.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/interrupt.hpp"

namespace tg::py {

namespace {

// Unsigned integer of exactly N bytes; any N other than 1, 2 or 4 maps to 64 bits, so only sizes
// 1, 2, 4 and 8 reach it.
template <std::size_t N>
using Bits = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t,
                       std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

// One element of type T at p (any alignment), byte-swapped when Swap, as the double its scalar's
// __float__ gives: a C conversion.
template <class T, bool Swap>
double load(const char* p) {
  Bits<sizeof(T)> bits;
  // Copying through `bits` works at any alignment; the swap is done on the integer, which is then
  // reinterpreted as T.
  std::memcpy(&bits, p, sizeof bits);
  if constexpr (Swap && sizeof(T) > 1) {
    if constexpr (sizeof(T) == 2) bits = static_cast<std::uint16_t>(__builtin_bswap16(bits));
    if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
    if constexpr (sizeof(T) == 8) bits = __builtin_bswap64(bits);
  }
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

// Any nonzero byte is true: 0x02 gives 1.0.
double load_bool(const char* p) { return *p != 0 ? 1.0 : 0.0; }

// Whole loops per element type, so that the element load is inlined.
template <double (*Load)(const char*)>
void read_1d_with(const char* p, Py_ssize_t step, std::size_t n, double* out) {
  tg::InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i, p += step) {
    out[i] = Load(p);
    // The poll is ticked once per element here and once per row below.
    poll.tick();
  }
}

template <double (*Load)(const char*)>
void read_rows_with(const char* row, Py_ssize_t step, Py_ssize_t column, std::size_t n,
                    double* out) {
  tg::InterruptPoll poll;
  for (std::size_t i = 0; i < n; ++i, row += step) {
    out[2 * i] = Load(row);
    // The second value of a row lies `column` bytes past the first; both strides come from the
    // view and may be negative.
    out[2 * i + 1] = Load(row + column);
    poll.tick();
  }
}

// One table per `Load` function, so its address identifies element type and byte order; the
// constructor compares against the unswapped double table.
template <double (*Load)(const char*)>
constexpr NumericBuffer::Readers readers_of{&read_1d_with<Load>, &read_rows_with<Load>};

template <class T>
NumericBuffer::Load loader(bool swap) {
  // Swapped and unswapped loads are distinct tables, so a swapped double is never taken for the
  // plain-copy case.
  return swap ? &readers_of<&load<T, true>> : &readers_of<&load<T, false>>;
}

template <std::size_t N>
NumericBuffer::Load signed_loader(bool swap) {
  if constexpr (N == 1) return loader<std::int8_t>(swap);
  if constexpr (N == 2) return loader<std::int16_t>(swap);
  if constexpr (N == 4) return loader<std::int32_t>(swap);
  return loader<std::int64_t>(swap);
}

template <std::size_t N>
NumericBuffer::Load unsigned_loader(bool swap) {
  if constexpr (N == 1) return loader<std::uint8_t>(swap);
  if constexpr (N == 2) return loader<std::uint16_t>(swap);
  if constexpr (N == 4) return loader<std::uint32_t>(swap);
  return loader<std::uint64_t>(swap);
}

// Sizes other than 1, 2, 4 and 8 give null, leaving the buffer unusable.
NumericBuffer::Load integer_loader(bool is_signed, std::size_t size, bool swap) {
  switch (size) {
    case 1:
      return is_signed ? signed_loader<1>(swap) : unsigned_loader<1>(swap);
    case 2:
      return is_signed ? signed_loader<2>(swap) : unsigned_loader<2>(swap);
    case 4:
      return is_signed ? signed_loader<4>(swap) : unsigned_loader<4>(swap);
    case 8:
      return is_signed ? signed_loader<8>(swap) : unsigned_loader<8>(swap);
    default:
      return nullptr;
  }
}

// The struct-module format of one element: an optional byte-order mark and one type code.
// Element types other than bool, integers, float32 and float64 (float16, long double, complex,
// characters, pointers, records) are left to the item-by-item conversion.
NumericBuffer::Load loader_for(const char* format, Py_ssize_t itemsize) {
  // A null format means unsigned bytes under the buffer protocol.
  const char* f = format ? format : "B";
  char order = '@';
  // At most one byte-order mark; without one the order is native ('@').
  if (*f == '@' || *f == '=' || *f == '<' || *f == '>' || *f == '!') order = *f++;
  // Exactly one type code must follow: "<i" passes, while "", "ii" and "3d" give null.
  if (f[0] == '\0' || f[1] != '\0') return nullptr;
  const bool native_sizes = order == '@';
  constexpr bool little = std::endian::native == std::endian::little;
  // Swaps only when the requested order differs from the native one; '@' and '=' never swap, and
  // '!' is big-endian.
  const bool swap = (order == '<' && !little) || ((order == '>' || order == '!') && little);
  const auto size = static_cast<std::size_t>(itemsize);

  // Expected size of the code under this order mark (native C sizes with '@', standard ones
  // otherwise); a buffer that says otherwise is not trusted.
  auto sized = [&](std::size_t native, std::size_t standard) {
    return size == (native_sizes ? native : standard);
  };
  switch (f[0]) {
    case '?':
      // Under '@' a bool must also be one byte wide, since `load_bool` reads a single byte.
      return sized(sizeof(bool), 1) && size == 1 ? &readers_of<&load_bool> : nullptr;
    case 'b':
      return sized(1, 1) ? integer_loader(true, 1, swap) : nullptr;
    case 'B':
      return sized(1, 1) ? integer_loader(false, 1, swap) : nullptr;
    case 'h':
      return sized(sizeof(short), 2) ? integer_loader(true, size, swap) : nullptr;
    case 'H':
      return sized(sizeof(short), 2) ? integer_loader(false, size, swap) : nullptr;
    case 'i':
      return sized(sizeof(int), 4) ? integer_loader(true, size, swap) : nullptr;
    case 'I':
      return sized(sizeof(int), 4) ? integer_loader(false, size, swap) : nullptr;
    case 'l':
      // With '@' the size is `sizeof(long)`, so an 8-byte native 'l' takes the 64-bit loader,
      // while "<l" must be 4 bytes.
      return sized(sizeof(long), 4) ? integer_loader(true, size, swap) : nullptr;
    case 'L':
      return sized(sizeof(long), 4) ? integer_loader(false, size, swap) : nullptr;
    case 'q':
      return sized(sizeof(long long), 8) ? integer_loader(true, size, swap) : nullptr;
    case 'Q':
      return sized(sizeof(long long), 8) ? integer_loader(false, size, swap) : nullptr;
    case 'n':
      // 'n' and 'N' exist only with native sizes.
      return native_sizes && size == sizeof(Py_ssize_t) ? integer_loader(true, size, swap)
                                                        : nullptr;
    case 'N':
      return native_sizes && size == sizeof(std::size_t) ? integer_loader(false, size, swap)
                                                         : nullptr;
    case 'f':
      // Float sizes are fixed whatever the order mark.
      return size == 4 ? loader<float>(swap) : nullptr;
    case 'd':
      return size == 8 ? loader<double>(swap) : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

NumericBuffer::NumericBuffer(PyObject* obj) {
  if (!PyObject_CheckBuffer(obj)) return;
  // Asks for format and strides, read-only; a failure is cleared so no exception is left set.
  if (PyObject_GetBuffer(obj, &view_, PyBUF_RECORDS_RO) != 0) {
    PyErr_Clear();
    return;
  }
  // Set as soon as the view is taken, so the destructor releases it even when the element type is
  // refused below.
  held_ = true;
  if (view_.suboffsets || view_.ndim < 1 || view_.ndim > 2 || !view_.shape || !view_.strides)
    return;
  // Any negative extent leaves `load_` null.
  for (int d = 0; d < view_.ndim; ++d)
    if (view_.shape[d] < 0) return;
  load_ = loader_for(view_.format, view_.itemsize);
  contiguous_double_ =
      load_ == &readers_of<&load<double, false>> && PyBuffer_IsContiguous(&view_, 'C');
}

NumericBuffer::~NumericBuffer() {
  if (held_) PyBuffer_Release(&view_);
}

void NumericBuffer::read_1d(double* out) const {
  const std::size_t n = shape(0);
  if (contiguous_double_) {
    // The guard keeps an empty view's buffer pointer out of `memcpy`.
    if (n) std::memcpy(out, view_.buf, n * sizeof(double));
    return;
  }
  load_->one(static_cast<const char*>(view_.buf), view_.strides[0], n, out);
}

const double* NumericBuffer::doubles_in_place() const {
  // A C-contiguous float64 view can still start at an unaligned address, for example a byte slice
  // at an odd offset, so that case gives null.
  if (!contiguous_double_ || reinterpret_cast<std::uintptr_t>(view_.buf) % alignof(double) != 0)
    return nullptr;
  return static_cast<const double*>(view_.buf);
}

void NumericBuffer::read_rows_of_2(double* out) const {
  const std::size_t n = shape(0);
  if (contiguous_double_) {
    // Relies on shape(1) == 2: a C-contiguous (n, 2) view holds 2n consecutive doubles.
    if (n) std::memcpy(out, view_.buf, 2 * n * sizeof(double));
    return;
  }
  load_->two(static_cast<const char*>(view_.buf), view_.strides[0], view_.strides[1], n, out);
}

}  // namespace tg::py
