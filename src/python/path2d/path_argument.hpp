// A Path2D passed as an argument of a module function: checked like a receiver and borrowed
// shared for the whole call (so that nothing changes it while the call reads it).
#pragma once

#include "python/path2d/record.hpp"

namespace tg::py {

class PathArgument {
 public:
  explicit PathArgument(PyObject* obj) : object_(checked(obj)), borrow_(object_.borrow) {}
  PathArgument(const PathArgument&) = delete;
  PathArgument& operator=(const PathArgument&) = delete;

  const tg::Path2D& operator*() const { return object_.value; }
  const tg::Path2D* operator->() const { return &object_.value; }

 private:
  static Object<tg::Path2D>& checked(PyObject* obj) {
    if (!is_instance<tg::Path2D>(obj)) raise_not_instance<tg::Path2D>(obj);
    return as_object<tg::Path2D>(obj);
  }

  Object<tg::Path2D>& object_;
  SharedBorrow borrow_;
};

// Converter for `args.get<"path">(as_path)`: the argument object outlives the call.
inline constexpr auto as_path = [](PyObject* o) { return PathArgument(o); };

}  // namespace tg::py
