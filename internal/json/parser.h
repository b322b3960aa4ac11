// The decoder's internals, shared by decode*.cpp only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/json/json.h"

namespace ploven::json::detail {

// Where the input ended, for the end-of-input message. Inside a number or
// an escape the reference decoder reports the blank it pads the input with
// as an invalid character; elsewhere the input just ends early.
enum class EofAt { kValue, kNumberSign, kNumberDot, kNumberExp, kEscape, kHexEscape };

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One pass over the text that checks the grammar and builds the value.
// Methods return false after storing the error in err_.
class Parser {
 public:
  // `first`: stop after the first value, as a stream decoder does.
  Parser(std::string_view text, bool first)
      : s_(text), p_(text.data()), n_(text.size()), first_(first) {}

  Status Run(Value& root);

 private:
  void SkipSpace() {
    while (i_ < n_ && IsSpace(p_[i_])) i_++;
  }
  // "invalid character 'x' <context> at offset <at>".
  Error Syntax(std::string_view context, size_t at) const;
  Error Eof(EofAt where) const;
  bool Fail(Error e) {
    err_ = std::move(e);
    return false;
  }

  // Parses a key and its colon, leaving i_ at the member's value.
  bool BeginMember(Value& object, Value*& target);
  bool ParseScalar(Value& v);
  bool ParseLiteral(std::string_view word, Value v, Value& out);
  bool ParseNumber(Value& v);
  bool ParseString(std::string& out);
  bool ParseEscape(std::string& out);
  bool ParseHex4(size_t at, char32_t& r, bool report);

  std::string_view s_;
  const char* p_;
  size_t n_;
  size_t i_ = 0;
  bool first_;
  std::optional<Error> err_;
  std::optional<Error> range_err_;  // reported only if the syntax is fine
};

}  // namespace ploven::json::detail
