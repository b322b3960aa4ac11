#include "float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace ploven {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (lower(a[i]) != b[i]) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

// Underscores may stand only between digits, or between the base prefix
// and a digit.
bool underscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); i++) {
    if (isDigit(s[i]) || (hex && isHexDigit(s[i]))) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// A number that passed the grammar, split for conversion.
struct Scanned {
  bool negative = false;
  bool hex = false;
  std::string body;  // mantissa and exponent without sign, prefix or underscores
  // Rough binary (hex) or decimal (otherwise) order of magnitude, used only
  // to tell overflow from underflow.
  long long magnitude = 0;
};

// Checks s against the grammar of Go floating-point literals.
bool scan(std::string_view s, Scanned& out) {
  size_t i = 0;
  bool underscores = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    out.negative = s[i] == '-';
    i++;
  }
  char expChar = 'e';
  if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
    out.hex = true;
    expChar = 'p';
    i += 2;
  }
  bool sawDot = false;
  bool sawDigits = false;
  long long digits = 0;  // digits seen
  long long dotAt = 0;   // digits before the point
  long long firstNonZero = -1;
  for (; i < s.size(); i++) {
    const char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawDot) break;
      sawDot = true;
      dotAt = digits;
      out.body.push_back(c);
      continue;
    }
    if (isDigit(c) || (out.hex && isHexDigit(c))) {
      sawDigits = true;
      if (c != '0' && firstNonZero < 0) firstNonZero = digits;
      digits++;
      out.body.push_back(c);
      continue;
    }
    break;
  }
  if (!sawDigits) return false;
  if (!sawDot) dotAt = digits;

  long long exponent = 0;
  if (i < s.size() && lower(s[i]) == expChar) {
    out.body.push_back(expChar);
    i++;
    if (i >= s.size()) return false;
    long long sign = 1;
    if (s[i] == '+' || s[i] == '-') {
      if (s[i] == '-') sign = -1;
      out.body.push_back(s[i]);
      i++;
    }
    if (i >= s.size() || !isDigit(s[i])) return false;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); i++) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      out.body.push_back(s[i]);
      if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    }
    exponent *= sign;
  } else if (out.hex) {
    return false;  // a hexadecimal mantissa needs its binary exponent
  }
  if (underscores && !underscoresOk(s.substr(0, i))) return false;
  if (i != s.size()) return false;

  if (firstNonZero >= 0) {
    const long long lead = dotAt - firstNonZero - 1;
    out.magnitude = out.hex ? 4 * lead + exponent : lead + exponent;
  }
  return true;
}

// inf, infinity (optionally signed) and nan, in any letter case.
bool special(std::string_view s, double& value) {
  if (equalFold(s, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equalFold(s, "inf") || equalFold(s, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

}  // namespace

ParsedFloat parseFloat(std::string_view s) {
  ParsedFloat result;
  if (special(s, result.value)) return result;

  Scanned n;
  if (!scan(s, n)) {
    result.error = FloatError::kSyntax;
    return result;
  }
  double v = 0;
  const char* first = n.body.data();
  const char* last = first + n.body.size();
  const auto format = n.hex ? std::chars_format::hex : std::chars_format::general;
  const auto [ptr, ec] = std::from_chars(first, last, v, format);
  if (ec == std::errc::result_out_of_range) {
    if (n.magnitude > 0) {
      v = std::numeric_limits<double>::infinity();
      result.error = FloatError::kRange;
    } else {
      v = 0;  // too small: rounds to zero, which is not an error
    }
  } else if (ec != std::errc() || ptr != last) {
    result.error = FloatError::kSyntax;  // not expected after the grammar check
    return result;
  } else if (std::isinf(v)) {
    result.error = FloatError::kRange;
  }
  result.value = n.negative ? -v : v;
  return result;
}

std::string formatFloat(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";

  // The shortest round-trip digits, read back out of scientific form.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  (void)ec;  // 64 bytes always suffice for a double
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  if (digits == "0") return out + "0";

  if (exp < -4 || exp >= 6) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const int a = exp < 0 ? -exp : exp;
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
    return out;
  }
  const int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

}  // namespace ploven
