// The selector classes InterpolationMethod, ElasticBandMethod and ResamplingMethod (with its two
// variant classes), and the converters for selector arguments.
#pragma once

#include "path2d/selectors.hpp"
#include "python/binding/enum_classes.hpp"

namespace tg::py {

template <>
struct ClassInfo<tg::InterpolationMethod> {
  static constexpr const char* name = "InterpolationMethod";
  using Value = tg::InterpolationMethod;
  static inline PyTypeObject* type = nullptr;
};

// The members' names in value order: public, kept as they are on purpose.
template <>
struct EnumMembers<tg::InterpolationMethod> {
  static constexpr std::array<const char*, 2> names = {"Cubic", "Linear"};
};

template <>
struct ClassInfo<tg::ElasticBandMethod> {
  static constexpr const char* name = "ElasticBandMethod";
  using Value = tg::ElasticBandMethod;
  static inline PyTypeObject* type = nullptr;
};

template <>
struct EnumMembers<tg::ElasticBandMethod> {
  static constexpr std::array<const char*, 2> names = {"SquareBounds", "OrthogonalBounds"};
};

template <>
struct ClassInfo<tg::ResamplingMethod> {
  static constexpr const char* name = "ResamplingMethod";
  using Value = tg::ResamplingMethod;
  static inline PyTypeObject* type = nullptr;
};

template <>
struct ClassInfo<tg::ByNumberPoints> {
  static constexpr const char* name = "ResamplingMethod_ByNumberPoints";
  using Value = tg::ResamplingMethod;
  static inline PyTypeObject* type = nullptr;
};

template <>
struct ClassInfo<tg::BySamplingDistance> {
  static constexpr const char* name = "ResamplingMethod_BySamplingDistance";
  using Value = tg::ResamplingMethod;
  static inline PyTypeObject* type = nullptr;
};

inline constexpr auto as_interpolation = [](PyObject* o) {
  return from_instance<tg::InterpolationMethod>(o);
};
inline constexpr auto as_elastic_band = [](PyObject* o) {
  return from_instance<tg::ElasticBandMethod>(o);
};
inline constexpr auto as_resampling = [](PyObject* o) {
  return from_instance<tg::ResamplingMethod>(o);
};

// Create the classes (once per process). Return borrowed references.
PyObject* interpolation_method_type();
PyObject* elastic_band_method_type();
PyObject* resampling_method_type();

}  // namespace tg::py
