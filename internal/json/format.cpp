// Number text for the encoder and the default text form of values. Both
// use the shortest digits that read back to the same double; they differ in
// when they switch to exponent form.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "internal/json/json.h"

namespace ploven::json {
namespace {

// Shortest round-trip form of a finite, non-zero x: the digits and the
// decimal point position, so x = 0.d1d2d3... * 10^point.
struct Digits {
  char d[24];
  int count = 0;
  int point = 0;
};

Digits Shortest(double x) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  Digits g;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; p++) {
    if (*p != '.') g.d[g.count++] = *p;
  }
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp);
  g.point = exp + 1;
  return g;
}

// Plain decimal form of the shortest digits: integral values without a
// fraction, trailing zeros added up to the decimal point as needed.
void AppendPlain(std::string& out, double x) {
  const Digits g = Shortest(x);
  if (x < 0) out += '-';
  if (g.point <= 0) {
    out += "0.";
    out.append(-g.point, '0');
    out.append(g.d, g.count);
    return;
  }
  if (g.point >= g.count) {
    out.append(g.d, g.count);
    out.append(g.point - g.count, '0');
    return;
  }
  out.append(g.d, g.point);
  out += '.';
  out.append(g.d + g.point, g.count - g.point);
}

// Exponent form with the shortest digits: 1e+21, 1.5e-07, 5e-324.
void AppendExp(std::string& out, double x) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  out.append(buf, r.ptr);
}

}  // namespace

void AppendNumber(std::string& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  const double a = std::fabs(d);
  if (a >= 1e-6 && a < 1e21) {
    AppendPlain(out, d);
    return;
  }
  const size_t start = out.size();
  AppendExp(out, d);
  // Small exponents lose their leading zero (1e-07 becomes 1e-7); large
  // ones already have two digits.
  const size_t n = out.size() - start;
  if (n >= 4 && out[out.size() - 4] == 'e' && out[out.size() - 3] == '-' &&
      out[out.size() - 2] == '0') {
    out.erase(out.size() - 2, 1);
  }
}

namespace {

// Shortest 'g' form: exponent form below 1e-4 and from 1e+06 on, with an
// exponent of at least two digits (1e+06, 1.5e-07), plain in between.
void AppendShortestG(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
  } else if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
  } else {
    const int exp = Shortest(d).point - 1;
    if (exp < -4 || exp >= 6) {
      AppendExp(out, d);
    } else {
      AppendPlain(out, d);
    }
  }
}

// Arrays as [a b], objects as map[k:v] with sorted keys (the last of equal
// keys), strings without quotes, null as <nil>.
void AppendDefault(std::string& out, const Value& v) {
  switch (v.type()) {
    case Type::kNull:
      out += "<nil>";
      break;
    case Type::kBool:
      out += v.as_bool() ? "true" : "false";
      break;
    case Type::kNumber:
      AppendShortestG(out, v.as_number());
      break;
    case Type::kString:
      out += v.as_string();
      break;
    case Type::kArray: {
      out += '[';
      bool first = true;
      for (const Value& e : v.as_array()) {
        if (!first) out += ' ';
        first = false;
        AppendDefault(out, e);
      }
      out += ']';
      break;
    }
    case Type::kObject: {
      std::vector<const Member*> members;
      for (const Member& m : v.as_object()) members.push_back(&m);
      std::stable_sort(members.begin(), members.end(), [](const Member* a, const Member* b) {
        return std::string_view(a->key) < std::string_view(b->key);
      });
      out += "map[";
      bool first = true;
      for (size_t k = 0; k < members.size(); k++) {
        if (k + 1 < members.size() && members[k]->key == members[k + 1]->key) continue;
        if (!first) out += ' ';
        first = false;
        out += members[k]->key;
        out += ':';
        AppendDefault(out, members[k]->value);
      }
      out += ']';
      break;
    }
  }
}

}  // namespace

std::string FormatDefault(const Value* v) {
  if (v == nullptr) return "<nil>";
  std::string out;
  AppendDefault(out, *v);
  return out;
}

}  // namespace ploven::json
