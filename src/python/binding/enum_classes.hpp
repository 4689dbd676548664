// Classes whose instances are the members of a one-byte C++ enumeration.
//
// An enumeration E with members 0, 1, ... specialises `ClassInfo<E>` (classes.hpp) and
// `EnumMembers<E>` with the member names in value order; `create_enum<E>()` then makes the class:
// no constructor, one instance per member as a class attribute, repr() and str()
// "{class}.{member}", int(), and == / != with the same class or with integers. A default written
// "{class}.{member}" in a docstring stands for that member (DefaultFromText).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "python/binding/classes.hpp"

namespace tg::py {

template <class E>
struct EnumMembers;

// "{class}.{member}", for repr() and str(): public text, kept as it is on purpose.
template <class E>
PyObject* enum_repr(PyObject* self) {
  return slot([&] {
    auto& obj = receiver<E>(self);
    SharedBorrow borrow(obj.borrow);
    const std::string text = std::string(ClassInfo<E>::name) + "." +
                             EnumMembers<E>::names[static_cast<std::size_t>(obj.value)];
    return Ref::check(PyUnicode_FromString(text.c_str()));
  });
}

template <class E>
PyObject* enum_int(PyObject* self) {
  return slot([&] {
    auto& obj = receiver<E>(self);
    SharedBorrow borrow(obj.borrow);
    return to_int(static_cast<std::uint64_t>(obj.value));
  });
}

// == and != with the same class or with anything that converts to an int; NotImplemented
// otherwise, and for ordering.
template <class E>
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  return slot([&] {
    auto& obj = receiver<E>(self);
    SharedBorrow borrow(obj.borrow);
    if (op != Py_EQ && op != Py_NE) return Ref::borrow(Py_NotImplemented);
    const long value = static_cast<long>(obj.value);
    bool equal;
    if (is_instance<E>(other)) {
      equal = as_object<E>(other).value == obj.value;
    } else {
      // Only objects with an integer value (__index__): the same on every interpreter.
      if (!PyIndex_Check(other)) return Ref::borrow(Py_NotImplemented);
      const long number = PyLong_AsLong(other);
      if (number == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return Ref::borrow(Py_NotImplemented);
      }
      equal = number == value;
    }
    return to_bool(op == Py_EQ ? equal : !equal);
  });
}

// Creates the class (once per process). Returns a borrowed reference.
template <class E>
PyObject* create_enum() {
  if (!ClassInfo<E>::type) {
    Ref type = create_type({
        .name = ClassInfo<E>::name,
        .basicsize = sizeof(Object<E>),
        .slots = {{Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
                  {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<E>)},
                  {Py_tp_repr, reinterpret_cast<void*>(&enum_repr<E>)},
                  {Py_nb_int, reinterpret_cast<void*>(&enum_int<E>)},
                  {Py_tp_richcompare, reinterpret_cast<void*>(&enum_richcompare<E>)}},
    });
    auto* t = reinterpret_cast<PyTypeObject*>(type.get());
    for (std::size_t i = 0; i < EnumMembers<E>::names.size(); ++i) {
      Ref member = new_object(static_cast<E>(i), t);
      if (PyObject_SetAttrString(type.get(), EnumMembers<E>::names[i], member.get()) < 0)
        throw_error_already_set();
    }
    ClassInfo<E>::type = reinterpret_cast<PyTypeObject*>(type.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<E>::type);
}

// A default written "{class}.{member}".
template <class E>
struct DefaultFromText<E, std::enable_if_t<std::is_enum_v<E>>> {
  static consteval E parse(std::string_view text) {
    const std::string_view cls = ClassInfo<E>::name;
    if (text.substr(0, cls.size()) != cls || text.substr(cls.size(), 1) != ".")
      signature_error("an enumeration default is written {class}.{member}");
    const std::string_view member = text.substr(cls.size() + 1);
    for (std::size_t i = 0; i < EnumMembers<E>::names.size(); ++i)
      if (member == EnumMembers<E>::names[i]) return static_cast<E>(i);
    signature_error("no member of that name");
    return E{};
  }
};

}  // namespace tg::py
