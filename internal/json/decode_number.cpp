// Number literals: the grammar (no leading zeros, digits after '.' and 'e')
// and the conversion to double.
#include <charconv>
#include <cstdint>

#include "internal/json/parser.h"

namespace ploven::json::detail {
namespace {

// Overflow and underflow both come back from from_chars as out of range;
// only overflow is an error (an underflowing literal reads as zero). The
// decimal exponent of the leading significant digit tells them apart.
bool Overflows(std::string_view lit) {
  size_t k = lit[0] == '-' ? 1 : 0;
  int64_t lead = 0;  // exponent of the first non-zero digit, before the 'e'
  bool found = false;
  int64_t int_digits = 0;
  for (; k < lit.size() && IsDigit(lit[k]); k++) {
    if (!found && lit[k] != '0') found = true;
    if (found) int_digits++;
  }
  if (found) {
    lead = int_digits - 1;
  } else if (k < lit.size() && lit[k] == '.') {
    int64_t zeros = 0;
    for (k++; k < lit.size() && lit[k] == '0'; k++) zeros++;
    if (k == lit.size() || !IsDigit(lit[k])) return false;  // zero
    lead = -(zeros + 1);
  }
  size_t e = lit.find_first_of("eE");
  if (e == std::string_view::npos) return lead >= 0;
  e++;
  bool negative = false;
  if (lit[e] == '+' || lit[e] == '-') negative = lit[e++] == '-';
  int64_t exp = 0;
  for (; e < lit.size(); e++) {
    if (exp < 1000000000) exp = exp * 10 + (lit[e] - '0');
  }
  return (negative ? lead - exp : lead + exp) >= 0;
}

}  // namespace

bool Parser::ParseNumber(Value& v) {
  const size_t begin = i_;
  if (p_[i_] == '-') {
    i_++;
    if (i_ == n_) return Fail(Eof(EofAt::kNumberSign));
    if (!IsDigit(p_[i_])) return Fail(Syntax("in numeric literal", i_));
  }
  // No leading zeros: a 0 ends the integer part, and what follows it is
  // judged by the caller.
  const size_t int_begin = i_;
  if (p_[i_] == '0') {
    i_++;
  } else {
    while (i_ < n_ && IsDigit(p_[i_])) i_++;
  }
  bool plain = true;
  if (i_ < n_ && p_[i_] == '.') {
    plain = false;
    i_++;
    if (i_ == n_) return Fail(Eof(EofAt::kNumberDot));
    if (!IsDigit(p_[i_])) return Fail(Syntax("after decimal point in numeric literal", i_));
    while (i_ < n_ && IsDigit(p_[i_])) i_++;
  }
  if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
    plain = false;
    i_++;
    if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) i_++;
    if (i_ == n_) return Fail(Eof(EofAt::kNumberExp));
    if (!IsDigit(p_[i_])) return Fail(Syntax("in exponent of numeric literal", i_));
    while (i_ < n_ && IsDigit(p_[i_])) i_++;
  }
  // Short integers are exact in a double; skip the general conversion.
  if (plain && i_ - int_begin <= 15) {
    int64_t x = 0;
    for (size_t k = int_begin; k < i_; k++) x = x * 10 + (p_[k] - '0');
    const double d = static_cast<double>(x);
    v = Value::Number(p_[begin] == '-' ? -d : d);
    return true;
  }
  double d = 0;
  const auto r = std::from_chars(p_ + begin, p_ + i_, d);
  if (r.ec == std::errc::result_out_of_range) {
    const std::string_view lit(p_ + begin, i_ - begin);
    if (Overflows(lit)) {
      if (!range_err_) {
        range_err_ = Error("json: cannot unmarshal number " + std::string(lit) +
                           " into value of type float64");
      }
      d = 0;
    } else {
      d = p_[begin] == '-' ? -0.0 : 0.0;
    }
  }
  v = Value::Number(d);
  return true;
}

}  // namespace ploven::json::detail
