// Small builders and comparisons shared by the core tests.
#pragma once

#include <doctest/doctest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "path2d/record/path2d.hpp"
#include "runtime/error.hpp"

namespace tg::test {

inline Points points_of(std::initializer_list<Point> list) {
  return Points(list.begin(), list.end());
}

inline Values values_of(std::initializer_list<double> list) {
  return Values(list.begin(), list.end());
}

inline Path2D path_of(std::initializer_list<Point> list) {
  return Path2D::from_points(points_of(list));
}

// Equal to the last bit, NaN equal to NaN (of any payload), 0.0 different from -0.0.
inline bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

template <class A, class B>
bool same_values(const A& a, const B& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

template <class A, class B>
bool same_points(const A& a, const B& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i][0], b[i][0]) || !same(a[i][1], b[i][1])) return false;
  return true;
}

// Every value within `tolerance` of the expected one.
template <class A>
bool near_values(const A& a, std::initializer_list<double> expected, double tolerance = 1e-12) {
  if (a.size() != expected.size()) return false;
  std::size_t i = 0;
  for (double e : expected)
    if (!(std::fabs(a[i++] - e) <= tolerance)) return false;
  return true;
}

template <class A, class B>
bool near_points(const A& a, const B& b, double tolerance = 1e-12) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i][0] - b[i][0]) <= tolerance && std::fabs(a[i][1] - b[i][1]) <= tolerance))
      return false;
  return true;
}

// The message of the core failure `f` throws (fails the test when it throws none).
template <class F>
std::string failure_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  FAIL("no tg::Error was thrown");
  return {};
}

}  // namespace tg::test
