#include "python/binding/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "runtime/interrupt.hpp"

namespace tg::py {

void append_float(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  const std::size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  const int exponent = std::atoi(sci.c_str() + e + 1);
  if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point

  const double magnitude = std::fabs(v);
  if (negative) out += '-';
  if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += std::to_string(exponent);
    return;
  }
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
}

template <class Seq, class F>
static void append_seq(std::string& out, const Seq& items, F&& item) {
  out += '[';
  bool first = true;
  tg::InterruptPoll poll(4096);
  for (const auto& x : items) {
    poll.tick();
    if (!first) out += ", ";
    first = false;
    item(x);
  }
  out += ']';
}

void append_list(std::string& out, std::span<const double> values) {
  append_seq(out, values, [&](double v) { append_float(out, v); });
}

void append_list(std::string& out, std::span<const Point> points) {
  append_seq(out, points, [&](const Point& p) { append_list(out, std::span<const double>(p)); });
}

}  // namespace tg::py
