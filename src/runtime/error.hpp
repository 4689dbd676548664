// The core's one failure type and the checked accessors that raise it.
//
// Core code never includes Python. When it meets a state it cannot handle (an index outside a
// sequence, a value that must be present and is missing, a size that cannot be represented) it
// throws `tg::Error`; the binding layer turns that into FatalError at the call boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace tg {

class Error : public std::exception {
 public:
  explicit Error(std::string message, std::source_location where = std::source_location::current())
      : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] inline void fail(std::string message,
                              std::source_location where = std::source_location::current()) {
  throw Error(std::move(message), where);
}

// The failure texts here and in the arc segmentation are public (FatalError messages): kept word
// for word on purpose.
inline std::string index_message(std::size_t len, std::size_t index) {
  return "index out of bounds: the len is " + std::to_string(len) + " but the index is " +
         std::to_string(index);
}

// Bounds-checked element access: "index out of bounds: the len is N but the index is I".
template <class Seq>
decltype(auto) at(Seq& seq, std::size_t index,
                  std::source_location where = std::source_location::current()) {
  if (index >= seq.size()) fail(index_message(seq.size(), index), where);
  return seq[index];
}

inline constexpr const char* missing_value_message = "a value that must be present is missing";

// The value of an optional that must hold one.
template <class T>
decltype(auto) expect(T&& opt, std::source_location where = std::source_location::current()) {
  if (!opt.has_value()) fail(missing_value_message, where);
  return *std::forward<T>(opt);
}

// Fails with "capacity overflow" when `count` elements of T cannot form one object. Callers use
// it before allocating storage whose size the caller of the library controls; an allocation
// that is representable but too large for memory throws std::bad_alloc (MemoryError).
template <class T>
void check_capacity(std::size_t count,
                    std::source_location where = std::source_location::current()) {
  constexpr std::size_t max_bytes =
      static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  if (count > max_bytes / sizeof(T)) fail("capacity overflow", where);
}

template <class T, class A>
void reserve_checked(std::vector<T, A>& v, std::size_t count,
                     std::source_location where = std::source_location::current()) {
  check_capacity<T>(count, where);
  v.reserve(count);
}

}  // namespace tg
