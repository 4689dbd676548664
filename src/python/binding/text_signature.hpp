// The text signature that heads every docstring, read at compile time.
//
// A documented callable starts its docstring with "name($self, a, b=1.0, c=None)\n--\n\n" (no
// "$self" for static methods and constructors): the interpreter shows it as
// __text_signature__, and the binder takes from it everything it needs to know about the
// parameters (their names and order, which are required, what the others default to), so that
// the documentation and the code cannot disagree. A default the text signature leaves as "..."
// (a value the signature syntax cannot express, such as an enumeration member) is read from the
// docstring's first line, which repeats the call with the defaults written out:
//
//   "resampled_path($self, resampling_method, resampling_type=..., epsilon=0.01)\n--\n\n"
//   "resampled_path(resampling_method, resampling_type=InterpolationMethod.Linear, "
//   "epsilon=0.01)\n..."
//
// When that first line is such a call, its parameters and defaults must match the signature's
// (its name is not compared: one public docstring names its method differently).
//
// A malformed signature is a compile-time error at the reading function named in the
// diagnostic (`signature_error`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tg::py {

inline constexpr std::size_t max_params = 6;

struct TextSignature {
  std::string_view name;
  bool has_self = false;
  std::size_t count = 0;     // parameters, without "$self"
  std::size_t required = 0;  // the leading parameters without default
  std::array<std::string_view, max_params> params{};
  std::array<std::string_view, max_params> defaults{};  // as written; empty when required

  // The position of a parameter, or `count` for a name that is not a parameter.
  constexpr std::size_t index_of(std::string_view param) const {
    std::size_t i = 0;
    while (i < count && params[i] != param) ++i;
    return i;
  }
};

// Not constexpr: reaching it while a signature is read at compile time stops the compilation
// here, with the reason in the diagnostic.
inline void signature_error(const char* /*reason*/) {}

namespace text_signature_detail {

constexpr bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// "name(p, q=1.0)" -> name and parameters; "$self" is allowed as the first parameter.
consteval TextSignature read_call(std::string_view line) {
  TextSignature sig;
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos || line.empty() || line.back() != ')')
    signature_error("a signature is written name(parameters)");
  sig.name = line.substr(0, open);
  if (!is_identifier(sig.name)) signature_error("the callable's name is not an identifier");
  std::string_view rest = line.substr(open + 1, line.size() - open - 2);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    if (comma != std::string_view::npos && rest.empty()) signature_error("a trailing comma");
    if (first && item == "$self") {
      sig.has_self = true;
      first = false;
      continue;
    }
    first = false;
    if (sig.count == max_params) signature_error("more parameters than max_params");
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    if (!is_identifier(name)) signature_error("a parameter name is not an identifier");
    if (sig.index_of(name) != sig.count) signature_error("a parameter name is repeated");
    sig.params[sig.count] = name;
    if (eq == std::string_view::npos) {
      if (sig.required != sig.count) signature_error("a required parameter follows a default");
      ++sig.required;
    } else {
      sig.defaults[sig.count] = item.substr(eq + 1);
      if (sig.defaults[sig.count].empty()) signature_error("an empty default");
    }
    ++sig.count;
  }
  return sig;
}

}  // namespace text_signature_detail

// Reads the signature at the head of `doc`, with its "..." defaults filled in from the
// docstring's first line.
consteval TextSignature read_text_signature(std::string_view doc) {
  using text_signature_detail::read_call;
  constexpr std::string_view marker = ")\n--\n\n";
  const std::size_t end = doc.find(marker);
  if (end == std::string_view::npos || doc.substr(0, end).find('\n') != std::string_view::npos)
    signature_error("the docstring does not start with a text signature");
  TextSignature sig = read_call(doc.substr(0, end + 1));

  const std::string_view body = doc.substr(end + marker.size());
  const std::string_view first_line = body.substr(0, body.find('\n'));
  const std::size_t open = first_line.find('(');
  const bool usage = open != std::string_view::npos && !first_line.empty() &&
                     first_line.back() == ')' &&
                     text_signature_detail::is_identifier(first_line.substr(0, open));
  if (usage) {
    const TextSignature shown = read_call(first_line);
    if (shown.has_self || shown.count != sig.count)
      signature_error("the first line lists other parameters than the signature");
    for (std::size_t i = 0; i < sig.count; ++i) {
      if (shown.params[i] != sig.params[i])
        signature_error("the first line lists other parameters than the signature");
      if (sig.defaults[i] == "...") {
        if (shown.defaults[i].empty() || shown.defaults[i] == "...")
          signature_error("a default written \"...\" is not written out on the first line");
        sig.defaults[i] = shown.defaults[i];
      } else if (shown.defaults[i] != sig.defaults[i]) {
        signature_error("the first line shows another default than the signature");
      }
    }
  }
  for (std::size_t i = 0; i < sig.count; ++i)
    if (sig.defaults[i] == "...")
      signature_error("a default written \"...\" needs the first line to write it out");
  return sig;
}

// ---- default values ---------------------------------------------------------------------------

// The value a default written in a signature stands for, as the parameter's converted type `T`.
// Specialised for each type a default may have (numbers and bools here; enumerations in
// enum_classes.hpp). "None" is not a value: such a parameter is optional (see Args::get).
template <class T, class = void>
struct DefaultFromText;

template <>
struct DefaultFromText<bool> {
  static consteval bool parse(std::string_view text) {
    if (text == "True") return true;
    if (text != "False") signature_error("a bool default is True or False");
    return false;
  }
};

template <class T>
struct UnsignedFromText {
  static consteval T parse(std::string_view text) {
    if (text.empty() || text.size() > 18) signature_error("an integer default of 1 to 18 digits");
    std::uint64_t value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') signature_error("an integer default is written in digits");
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(static_cast<T>(-1)))
      signature_error("an integer default out of range");
    return static_cast<T>(value);
  }
};
template <>
struct DefaultFromText<unsigned int> : UnsignedFromText<unsigned int> {};
template <>
struct DefaultFromText<unsigned long> : UnsignedFromText<unsigned long> {};
template <>
struct DefaultFromText<unsigned long long> : UnsignedFromText<unsigned long long> {};

// A decimal number without exponent, of at most 15 significant digits and 22 after the point:
// then both the digits and the power of ten are exact doubles, and their quotient, rounded once,
// is the double nearest to the decimal (the value the same literal has in C++).
template <>
struct DefaultFromText<double> {
  static consteval double parse(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::uint64_t digits = 0;
    int significant = 0;
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (const char c : text) {
      if (c == '.' && !point) {
        point = true;
        continue;
      }
      if (c < '0' || c > '9') signature_error("a float default is written as digits and a point");
      any = true;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (digits != 0) ++significant;
      if (point) ++decimals;
    }
    if (!any || significant > 15 || decimals > 22)
      signature_error("a float default of at most 15 digits, 22 of them after the point");
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    const double value = static_cast<double>(digits) / scale;
    return negative ? -value : value;
  }
};

// The parser checked against the compiler's own reading of the same literals.
static_assert(DefaultFromText<double>::parse("0.01") == 0.01);
static_assert(DefaultFromText<double>::parse("0.15") == 0.15);
static_assert(DefaultFromText<double>::parse("2.8") == 2.8);
static_assert(DefaultFromText<double>::parse("-123456.789012345") == -123456.789012345);
static_assert(DefaultFromText<double>::parse("10") == 10.0);
static_assert(read_text_signature("f($self, a, b=1.0, c=None)\n--\n\n").required == 1);
static_assert(read_text_signature("f(a, b=...)\n--\n\nf(a, b=Kind.X)\n").defaults[1] == "Kind.X");
static_assert(read_text_signature("f()\n--\n\n").count == 0);

}  // namespace tg::py
