// Generic machinery for the classes this module exposes.
//
// A class wrapping a native value `T` stores it in `Object<T>` together with a borrow flag. Each
// such class specialises `ClassInfo<T>` with its name and type object. A class file then only
// declares what it exposes: methods and its constructor (a function each, whose `Args<Doc>`
// names its docstring; `method_def<K, f>()`, `constructor_slot<K, f>()`), read-only properties
// (`Getter<T>`), and its documentation; binding, borrowing, conversion errors and the error
// boundary all live here.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/binding/args.hpp"
#include "python/binding/borrow.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/host/host.hpp"
#include "python/binding/native_size.hpp"

namespace tg::py {

template <class T>
struct Object {
  PyObject_HEAD T value;
  BorrowFlag borrow;
  std::size_t reported_size;  // native size of `value` last reported (native_size.hpp)
  // Set once `value` has been constructed. Objects some interpreters make without calling the
  // class's constructor (object.__new__(cls) on PyPy) are zero-filled: not ready, refused by
  // every entry point, and their value is never destroyed.
  bool ready;
};

// Specialised per class key K: `static constexpr const char* name`, `using Value = ...` (the native
// value its objects hold) and `static inline PyTypeObject* type`.
template <class K>
struct ClassInfo;

template <class K>
using ValueOf = typename ClassInfo<K>::Value;

template <class V>
Object<V>& as_object(PyObject* obj) {
  return *reinterpret_cast<Object<V>*>(obj);
}

// An instance of class K (or a subclass) whose value has been constructed.
template <class K>
bool is_instance(PyObject* obj) {
  return PyObject_TypeCheck(obj, ClassInfo<K>::type) && as_object<ValueOf<K>>(obj).ready;
}

// TypeError for an object that is not a usable instance of class K.
template <class K>
[[noreturn]] void raise_not_instance(PyObject* obj) {
  if (PyObject_TypeCheck(obj, ClassInfo<K>::type)) {
    std::string message = "'";  // appended step by step: GCC 12 misreports "'" + std::string
    message += type_name(obj);
    message += "' object was not initialized by its constructor";
    raise(PyExc_TypeError, message);
  }
  raise_cannot_convert(obj, ClassInfo<K>::name);
}

// The receiver check: "'{type}' object cannot be converted to '{class}'", never prefixed.
template <class K>
Object<ValueOf<K>>& receiver(PyObject* self) {
  if (!self) raise_cannot_convert(Py_None, ClassInfo<K>::name);
  if (!is_instance<K>(self)) raise_not_instance<K>(self);
  return as_object<ValueOf<K>>(self);
}

// An argument that must be an instance of class K: its value is copied out.
template <class K>
ValueOf<K> from_instance(PyObject* obj) {
  if (!is_instance<K>(obj)) raise_not_instance<K>(obj);
  return as_object<ValueOf<K>>(obj).value;
}

// The check a constructor makes on the class it is asked to build, which some interpreters
// leave to the constructor (PyPy lets `Path2D.__new__(OtherClass)` through). The class must be
// K itself: every class with a constructor is final.
template <class K>
void check_constructed_type(PyTypeObject* type) {
  PyTypeObject* own = ClassInfo<K>::type;
  PyObject* obj = reinterpret_cast<PyObject*>(type);
  if (type == own) return;
  if (!obj || !PyType_Check(obj)) {
    raise(PyExc_TypeError, std::string(ClassInfo<K>::name) +
                               ".__new__(X): X is not a type object (" +
                               (obj ? type_name(obj) : std::string("NULL")) + ")");
  }
  if (PyType_IsSubtype(type, own)) {
    raise(PyExc_TypeError,
          std::string("type '") + ClassInfo<K>::name + "' is not an acceptable base type");
  }
  raise(PyExc_TypeError, std::string(ClassInfo<K>::name) + ".__new__(" + type->tp_name +
                             "): " + type->tp_name + " is not a subtype of " + ClassInfo<K>::name);
}
// Allocates a new object of `type` owning `value`. Failure to allocate is an internal failure:
// the result must be present.
template <class V>
Ref new_object(V&& value, PyTypeObject* type) {
  using T = std::decay_t<V>;
  if (NativeSize<T>::of(value) != 0) host::collect_if_native_grew();
  PyObject* obj = type->tp_alloc(type, 0);
  if (!obj) {
    PyErr_Clear();
    tg::fail("failed to create the result object: a result that must be present is an error");
  }
  Ref owned = Ref::steal(obj);
  new (&as_object<T>(obj).value) T(std::forward<V>(value));
  as_object<T>(obj).borrow = 0;
  as_object<T>(obj).reported_size = 0;
  as_object<T>(obj).ready = true;
  report_native_size(as_object<T>(obj).value, as_object<T>(obj).reported_size);
  return owned;
}

// Runs `body` on an object's value and reports any change of its native size (a filled cache,
// added values).
template <class V, class F>
auto with_native_report(Object<V>& obj, F&& body) {
  auto result = body();
  report_native_size(obj.value, obj.reported_size);
  return result;
}

// tp_dealloc for Object<V>.
template <class V>
void dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  if (as_object<V>(self).ready) {
    if (const std::size_t bytes = as_object<V>(self).reported_size) {
      host::native_released(&as_object<V>(self).value, bytes);
    }
    as_object<V>(self).value.~V();
  }
  type->tp_free(self);
  Py_DECREF(type);
}

// ---- methods and constructors ------------------------------------------------------------------

// The binder's signature of a callable of class K documented by `Doc`: the names copied out of the
// text signature (each ending in a NUL), the class name from ClassInfo<K>, and "__new__" as the
// name of a constructor.
template <class K, const auto& Doc, bool Constructor>
struct SignatureOf {
  static constexpr TextSignature text = read_text_signature(Doc);

  static constexpr std::size_t names_size = [] {
    std::size_t size = text.name.size() + 1;
    for (std::size_t i = 0; i < text.count; ++i) size += text.params[i].size() + 1;
    return size;
  }();

  static constexpr auto names = [] {
    std::array<char, names_size> out{};
    std::size_t at = 0;
    auto copy = [&](std::string_view name) {
      for (char c : name) out[at++] = c;
      out[at++] = '\0';
    };
    copy(text.name);
    for (std::size_t i = 0; i < text.count; ++i) copy(text.params[i]);
    return out;
  }();

  static constexpr const char* name_at(std::size_t k) {
    const char* p = names.data();
    for (; k > 0; --k)
      while (*p++) {
      }
    return p;
  }

  static inline std::array<PyObject*, max_params> interned{};

  static constexpr Signature value = [] {
    Signature sig{ClassInfo<K>::name, Constructor ? "__new__" : name_at(0)};
    for (std::size_t i = 0; i < text.count; ++i) sig.params[i] = name_at(i + 1);
    sig.count = text.count;
    sig.required = text.required;
    sig.interned = &interned;
    return sig;
  }();
};

enum class Access { Shared, Exclusive, Static };

// What a method's function type says: `Ref f(const V&, const Args<Doc>&)` reads its receiver
// (shared borrow), `Ref f(V&, const Args<Doc>&)` changes it (exclusive borrow), `Ref f(const
// Args<Doc>&)` has none (a static method).
template <class F>
struct MethodKind;

template <class V, const auto& D>
struct MethodKind<Ref (*)(const V&, const Args<D>&)> {
  static constexpr Access access = Access::Shared;
  using Value = V;
  using Bound = Args<D>;
  static constexpr const auto& doc = D;
};

template <class V, const auto& D>
struct MethodKind<Ref (*)(V&, const Args<D>&)> {
  static constexpr Access access = Access::Exclusive;
  using Value = V;
  using Bound = Args<D>;
  static constexpr const auto& doc = D;
};

template <const auto& D>
struct MethodKind<Ref (*)(const Args<D>&)> {
  static constexpr Access access = Access::Static;
  using Bound = Args<D>;
  static constexpr const auto& doc = D;
};

template <class K, auto F>
PyObject* method_trampoline(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames) {
  using M = MethodKind<decltype(F)>;
  using Bound = typename M::Bound;
  constexpr const Signature& sig = SignatureOf<K, M::doc, false>::value;
  return guarded([&]() -> PyObject* {
    const std::size_t nargs = static_cast<std::size_t>(nargsf);
    if constexpr (M::access == Access::Static) {
      return F(Bound(sig, args, nargs, kwnames)).release();
    } else {
      // The receiver comes in as the first positional argument (the method is an instance
      // method wrapping a builtin function).
      PyObject* self = nargs ? args[0] : nullptr;
      const Bound bound(sig, nargs ? args + 1 : args, nargs ? nargs - 1 : 0, kwnames);
      auto& obj = receiver<K>(self);
      if constexpr (M::access == Access::Exclusive) {
        ExclusiveBorrow borrow(obj.borrow);
        return with_native_report(obj, [&] { return F(obj.value, bound); }).release();
      } else {
        SharedBorrow borrow(obj.borrow);
        return with_native_report(obj, [&] { return F(obj.value, bound); }).release();
      }
    }
  });
}

// The PyMethodDef of method `F` of class K: its name and documentation come from the docstring
// its Args type names, its access kind from its receiver.
template <class K, auto F>
PyMethodDef method_def() {
  using M = MethodKind<decltype(F)>;
  constexpr TextSignature text = read_text_signature(M::doc);
  static_assert(text.has_self == (M::access != Access::Static),
                "the text signature has $self exactly when the function has a receiver");
  if constexpr (M::access != Access::Static) {
    static_assert(std::is_same_v<typename M::Value, ValueOf<K>>,
                  "the receiver is the value of the class");
  }
  return {SignatureOf<K, M::doc, false>::value.name,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_trampoline<K, F>)),
          METH_FASTCALL | METH_KEYWORDS, M::doc};
}

// The tp_new slot of class K made by `Ref f(PyTypeObject* type, const Args<Doc>& args)`, where
// `Doc` is the class documentation ("{class}(parameters)\n--\n\n..."). The class asked for is
// checked first, then the arguments are bound (messages name the callable "{class}.__new__()").
template <class F>
struct ConstructorKind;

template <const auto& D>
struct ConstructorKind<Ref (*)(PyTypeObject*, const Args<D>&)> {
  using Bound = Args<D>;
  static constexpr const auto& doc = D;
};

template <class K, auto F>
PyObject* constructor_trampoline(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  using C = ConstructorKind<decltype(F)>;
  return slot([&] {
    check_constructed_type<K>(type);
    const typename C::Bound bound(SignatureOf<K, C::doc, true>::value, args, kwargs);
    return F(type, bound);
  });
}

template <class K, auto F>
constexpr void* constructor_slot() {
  using C = ConstructorKind<decltype(F)>;
  constexpr TextSignature text = read_text_signature(C::doc);
  static_assert(!text.has_self && text.name == std::string_view(ClassInfo<K>::name),
                "a constructor's text signature is the class name and its parameters");
  return reinterpret_cast<void*>(&constructor_trampoline<K, F>);
}

// The documentation of a class made by constructor `F`.
template <auto F>
constexpr const char* constructor_doc() {
  return ConstructorKind<decltype(F)>::doc;
}

// ---- properties --------------------------------------------------------------------------------

template <class K>
struct Getter {
  const char* name;
  Ref (*get)(const ValueOf<K>&);
};

template <class K>
PyObject* getter_trampoline(PyObject* self, void* closure) {
  return guarded([&]() -> PyObject* {
    auto& obj = receiver<K>(self);
    SharedBorrow borrow(obj.borrow);
    const Getter<K>* getter = static_cast<const Getter<K>*>(closure);
    return with_native_report(obj, [&] { return getter->get(obj.value); }).release();
  });
}

// ---- type creation -----------------------------------------------------------------------------

struct TypeParts {
  const char* name;                  // bare class name
  const char* module = "trackgeom";  // its __module__
  const char* doc = nullptr;         // full text with signature, or nullptr
  std::size_t basicsize = 0;
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  std::vector<PyType_Slot> slots;   // without Py_tp_doc / Py_tp_getset / sentinel
  std::vector<PyGetSetDef> getset;  // without sentinel
  std::vector<PyMethodDef>
      methods;  // installed as instance methods (documented on every interpreter)
  std::vector<PyMethodDef> static_methods;
  PyObject* base = nullptr;
  bool final = true;  // refuse subclasses (also on interpreters that ignore the flag)
};

// A method definition kept for the life of the process (the interpreter refers to it).
PyMethodDef& keep_method(const PyMethodDef& def);

// Adds a builtin function to a class, as an instance method or a static method.
void add_function(PyObject* type, const PyMethodDef& def, bool is_static);

// Creates a heap type; returns a new reference. The PyGetSetDef and name strings must outlive it.
Ref create_type(TypeParts parts);

template <class K>
std::vector<PyGetSetDef> getset_of(const std::vector<Getter<K>>& getters) {
  std::vector<PyGetSetDef> defs;
  for (const Getter<K>& g : getters)
    defs.push_back({g.name, &getter_trampoline<K>, nullptr, "", const_cast<Getter<K>*>(&g)});
  return defs;
}

// The tp_new of classes whose instances only this module makes: "No constructor defined for
// {class}" (a TypeError; public text, kept word for word on purpose).
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Wraps a plain C++ slot body in the error boundary, for slots returning PyObject*.
template <class F>
PyObject* slot(F&& body) {
  return guarded([&]() -> PyObject* { return body().release(); });
}

}  // namespace tg::py
