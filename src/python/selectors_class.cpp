// InterpolationMethod, ElasticBandMethod and ResamplingMethod with its variant classes.
#include "python/selectors_class.hpp"

#include <array>
#include <string>

namespace tg::py {

namespace {

// "No constructor defined for {class}": public error text, kept word for word on purpose.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  // A type pointer that is null or is not a type object is never dereferenced; the message then
  // names "this class" instead of tp_name.
  PyObject* obj = reinterpret_cast<PyObject*>(type);
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s",
               obj && PyType_Check(obj) ? type->tp_name : "this class");
  return nullptr;
}

// ---- one-byte enumerations ----------------------------------------------------------------------

template <class E>
struct EnumMembers;

// Position i names the member whose value is i: create_enum attaches names[i] as the object
// holding static_cast<E>(i), and enum_repr looks the name up by the value. So for
// InterpolationMethod, value 0 is published and printed as Cubic, and value 1 as Linear.
template <>
struct EnumMembers<tg::InterpolationMethod> {
  static constexpr std::array<const char*, 2> names = {"Cubic", "Linear"};
};

// The same positional rule applies: SquareBounds holds value 0 and OrthogonalBounds holds value 1.
template <>
struct EnumMembers<tg::ElasticBandMethod> {
  static constexpr std::array<const char*, 2> names = {"SquareBounds", "OrthogonalBounds"};
};

// "{class}.{member}", for repr() and str(): public text, kept as it is on purpose.
template <class E>
PyObject* enum_repr(PyObject* self) {
  // The text is ClassInfo<E>::name, a dot, then the member's name. It is read under a shared
  // borrow so the value cannot change while it is formatted.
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
    // int() gives the underlying value, widened to 64 bits first. For example,
    // int(InterpolationMethod.Linear) is 1.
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
    // Ordering comparisons return NotImplemented. If the other operand also declines, Python
    // raises TypeError for <, <=, > and >=.
    if (op != Py_EQ && op != Py_NE) return Ref::borrow(Py_NotImplemented);
    const long value = static_cast<long>(obj.value);
    bool equal;
    // Two members of this class compare by value. Any other object counts only if it supports
    // __index__, so InterpolationMethod.Linear == 1 is True, while comparison with 1.0 declines.
    if (is_instance<E>(other)) {
      equal = as_object<E>(other).value == obj.value;
    } else {
      // Only objects with an integer value (__index__): the same on every interpreter.
      if (!PyIndex_Check(other)) return Ref::borrow(Py_NotImplemented);
      const long number = PyLong_AsLong(other);
      // An integer too large for a long sets an error and returns -1. The error is cleared and the
      // comparison declined, so Python falls back to its identity comparison and == yields False
      // instead of raising.
      if (number == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return Ref::borrow(Py_NotImplemented);
      }
      equal = number == value;
    }
    return to_bool(op == Py_EQ ? equal : !equal);
  });
}

template <class E>
PyObject* create_enum() {
  // The type is built on the first call and cached in ClassInfo<E>::type; every later call returns
  // that same object.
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
      // Each member is an instance of the new type, stored as a class attribute under its name.
      Ref member = new_object(static_cast<E>(i), t);
      if (PyObject_SetAttrString(type.get(), EnumMembers<E>::names[i], member.get()) < 0)
        throw_error_already_set();
    }
    // The cache is filled only after every member is attached. A throw partway through therefore
    // leaves it empty, and the next call builds the type again.
    ClassInfo<E>::type = reinterpret_cast<PyTypeObject*>(type.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<E>::type);
}

// ---- ResamplingMethod ---------------------------------------------------------------------------

PyObject* resampling_richcompare(PyObject* self, PyObject* other, int op) {
  // Only == and != between instances of ResamplingMethod or its variant classes are answered.
  // Objects holding different alternatives are unequal.
  return slot([&] {
    if ((op != Py_EQ && op != Py_NE) || !is_instance<tg::ResamplingMethod>(other))
      return Ref::borrow(Py_NotImplemented);
    const auto& a = receiver<tg::ResamplingMethod>(self).value;
    const auto& b = as_object<tg::ResamplingMethod>(other).value;
    bool equal = false;
    // Equal indices mean b holds the same alternative as a, so std::get on b finds it.
    if (a.index() == b.index()) {
      if (const auto* n = std::get_if<tg::ByNumberPoints>(&a)) {
        equal = n->number_points == std::get<tg::ByNumberPoints>(b).number_points;
      } else {
        const auto& da = std::get<tg::BySamplingDistance>(a);
        const auto& db = std::get<tg::BySamplingDistance>(b);
        // The distance is compared exactly and drop_last must match too. For example,
        // BySamplingDistance(0.5, True) != BySamplingDistance(0.5, False).
        equal = da.sampling_distance == db.sampling_distance && da.drop_last == db.drop_last;
      }
    }
    return to_bool(op == Py_EQ ? equal : !equal);
  });
}

// The object gets the variant class as its type, so it is an instance of both that class and
// ResamplingMethod. The type pointer is set by resampling_method_type, which builds the variant
// classes before the base carrying this static method is published.
Ref by_number_points(const Args& args) {
  const tg::ResamplingMethod value = tg::ByNumberPoints{args.get(0, as_unsigned)};
  return new_object(value, ClassInfo<tg::ByNumberPoints>::type);
}

Ref by_sampling_distance(const Args& args) {
  const double distance = args.get(0, as_float);
  // drop_last defaults to true here. The variant constructor reads it with get and no default, so
  // there it must be given.
  const bool drop_last = args.get_or(1, as_bool, true);
  const tg::ResamplingMethod value = tg::BySamplingDistance{distance, drop_last};
  return new_object(value, ClassInfo<tg::BySamplingDistance>::type);
}

// The documentation texts of both static methods are public and kept word for word on purpose
// ("will differ from sampling distance" included).
constexpr Method<tg::ResamplingMethod> by_number_points_method{
    {"ResamplingMethod", "by_number_points", {"number_points"}, 1},
    "by_number_points(number_points)\n--\n\n"
    "by_number_points(number_points)\n"
    "\n"
    "The path will be equidistantly resampled using the given number of points.\n"
    "\n"
    ":param number_points: Number of points\n"
    "\n"
    ":type number_points: int\n"
    "\n"
    ":returns: The resampling method\n"
    ":rtype: ResamplingMethod",
    Access::Static,
    nullptr,
    nullptr,
    &by_number_points};

constexpr Method<tg::ResamplingMethod> by_sampling_distance_method{
    {"ResamplingMethod", "by_sampling_distance", {"sampling_distance", "drop_last"}, 1},
    "by_sampling_distance(sampling_distance, drop_last=True)\n--\n\n"
    "by_sampling_distance(sampling_distance, drop_last=True)\n"
    "\n"
    "The path will be resampled using the given sampling_distance.\n"
    "The distance between the last and second last point will differ from sampling distance.\n"
    "Setting drop_last=True will omit the last point.\n"
    "\n"
    ":param sampling_distance: Sampling distance\n"
    ":param drop_last: Omits the last point when true.\n"
    "\n"
    ":type sampling_distance: float\n"
    ":type drop_last: bool\n"
    "\n"
    ":returns: The resampling method\n"
    ":rtype: ResamplingMethod",
    Access::Static,
    nullptr,
    nullptr,
    &by_sampling_distance};

// These are the argument lists of the variant classes' __new__. They are bound by Args in the
// constructors below.
constexpr Signature number_points_new{
    "ResamplingMethod_ByNumberPoints", "__new__", {"number_points"}, 1};
constexpr Signature sampling_distance_new{
    "ResamplingMethod_BySamplingDistance", "__new__", {"sampling_distance", "drop_last"}, 2};

PyObject* number_points_ctor(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return slot([&] {
    check_constructed_type<tg::ByNumberPoints>(type);
    const Args bound(number_points_new, args, kwargs);
    // as_unsigned decides which numbers are accepted as a point count.
    return new_object(tg::ResamplingMethod(tg::ByNumberPoints{bound.get(0, as_unsigned)}), type);
  });
}

PyObject* sampling_distance_ctor(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return slot([&] {
    check_constructed_type<tg::BySamplingDistance>(type);
    const Args bound(sampling_distance_new, args, kwargs);
    const double distance = bound.get(0, as_float);
    const bool drop_last = bound.get(1, as_bool);
    return new_object(tg::ResamplingMethod(tg::BySamplingDistance{distance, drop_last}), type);
  });
}

// Getters take the shared ResamplingMethod value. If it holds another alternative, tg::Error is
// raised with missing_value_message instead of reading the wrong member.
template <class Variant>
const Variant& variant_of(const tg::ResamplingMethod& value) {
  const Variant* v = std::get_if<Variant>(&value);
  if (!v) tg::fail(tg::missing_value_message);
  return *v;
}

// number_points is read through variant_of, so only an object holding ByNumberPoints yields a
// value.
const std::vector<Getter<tg::ByNumberPoints>> number_points_getters = {
    {"number_points",
     [](const tg::ResamplingMethod& v) {
       return to_int(variant_of<tg::ByNumberPoints>(v).number_points);
     }},
};

// sampling_distance and drop_last are each read through variant_of, so only an object holding
// BySamplingDistance yields them.
const std::vector<Getter<tg::BySamplingDistance>> sampling_distance_getters = {
    {"sampling_distance",
     [](const tg::ResamplingMethod& v) {
       return to_float(variant_of<tg::BySamplingDistance>(v).sampling_distance);
     }},
    {"drop_last",
     [](const tg::ResamplingMethod& v) {
       return to_bool(variant_of<tg::BySamplingDistance>(v).drop_last);
     }},
};

// Each variant class is a subclass of the base with the same object layout
// (Object<ResamplingMethod>), its own constructor and getters, and __match_args__. The last lets a
// class pattern such as case ResamplingMethod.ByNumberPoints(n) bind fields by position.
template <class Variant>
PyObject* create_variant(PyObject* base, const char* doc, newfunc ctor,
                         std::vector<PyGetSetDef> getset,
                         std::initializer_list<const char*> match_args) {
  Ref type = create_type({
      .name = ClassInfo<Variant>::name,
      .doc = doc,
      .basicsize = sizeof(Object<tg::ResamplingMethod>),
      .slots = {{Py_tp_new, reinterpret_cast<void*>(ctor)},
                {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<tg::ResamplingMethod>)}},
      .getset = std::move(getset),
      .base = base,
  });
  // PyTuple_SET_ITEM steals the reference, hence release() on each name.
  Ref names = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(match_args.size())));
  Py_ssize_t i = 0;
  for (const char* name : match_args)
    PyTuple_SET_ITEM(names.get(), i++, Ref::check(PyUnicode_FromString(name)).release());
  if (PyObject_SetAttrString(type.get(), "__match_args__", names.get()) < 0)
    throw_error_already_set();
  // There is no cache check here, unlike in create_enum. The function runs only inside
  // resampling_method_type's own first-call branch.
  ClassInfo<Variant>::type = reinterpret_cast<PyTypeObject*>(type.release());
  return reinterpret_cast<PyObject*>(ClassInfo<Variant>::type);
}

}  // namespace

// Each accessor builds its enumeration type on the first call and returns the cached type
// afterwards.
PyObject* interpolation_method_type() { return create_enum<tg::InterpolationMethod>(); }
PyObject* elastic_band_method_type() { return create_enum<tg::ElasticBandMethod>(); }

PyObject* resampling_method_type() {
  if (!ClassInfo<tg::ResamplingMethod>::type) {
    // The base refuses direct construction through no_constructor, so instances come only from its
    // static methods or the variant constructors. Setting final to false lets the variant classes
    // derive from it.
    Ref base = create_type({
        .name = "ResamplingMethod",
        .basicsize = sizeof(Object<tg::ResamplingMethod>),
        .slots = {{Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
                  {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<tg::ResamplingMethod>)},
                  {Py_tp_richcompare, reinterpret_cast<void*>(&resampling_richcompare)}},
        .static_methods = {method_def<by_number_points_method>(),
                           method_def<by_sampling_distance_method>()},
        .final = false,
    });
    // The variant classes' documentation (a text signature and an empty docstring) is public.
    PyObject* by_number = create_variant<tg::ByNumberPoints>(
        base.get(), "ResamplingMethod_ByNumberPoints(number_points)\n--\n\n", &number_points_ctor,
        getset_of(number_points_getters), {"number_points"});
    // The variant types are cached in their own ClassInfo entries as they are built. They are also
    // exposed as attributes of the base under the names ByNumberPoints and BySamplingDistance.
    PyObject* by_distance = create_variant<tg::BySamplingDistance>(
        base.get(), "ResamplingMethod_BySamplingDistance(sampling_distance, drop_last)\n--\n\n",
        &sampling_distance_ctor, getset_of(sampling_distance_getters),
        {"sampling_distance", "drop_last"});
    if (PyObject_SetAttrString(base.get(), "ByNumberPoints", by_number) < 0 ||
        PyObject_SetAttrString(base.get(), "BySamplingDistance", by_distance) < 0)
      throw_error_already_set();
    // The base is cached last, after both variant classes are attached. Until then, later calls
    // see no base type and rebuild the whole family.
    ClassInfo<tg::ResamplingMethod>::type = reinterpret_cast<PyTypeObject*>(base.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<tg::ResamplingMethod>::type);
}

}  // namespace tg::py
