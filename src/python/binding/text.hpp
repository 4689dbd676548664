// Text rendering of numbers and sequences for __repr__.
#pragma once

#include <span>
#include <string>

#include "path2d/points.hpp"

namespace tg::py {

// Shortest decimal form that reads back as the same double: "1.0", "0.1", "-0.0", "1e-5",
// "1.5e16", "NaN", "inf", "-inf". Exponent form when |v| >= 1e16 or 0 < |v| < 1e-4.
void append_float(std::string& out, double v);

void append_list(std::string& out, std::span<const double> values);
void append_list(std::string& out, std::span<const Point> points);

}  // namespace tg::py
