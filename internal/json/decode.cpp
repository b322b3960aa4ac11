// The JSON decoder: structure, literals and error texts. One pass checks
// the grammar and builds the value tree; nesting is tracked on an explicit
// stack, so depth costs heap, not thread stack. Errors read like those of
// the reference decoder every stored file was written against, with the
// byte offset appended.
#include <vector>

#include "internal/base/utf8.h"
#include "internal/json/parser.h"

namespace ploven::json {
namespace detail {
namespace {

constexpr size_t kMaxDepth = 10000;

// The byte as it appears in messages: 'x', '\n', '\x01', '"', '\''. A byte
// of 0x80 and above is shown as the character U+0080..U+00FF, the way the
// reference decoder turns a lone byte into text.
std::string QuoteChar(unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kShortFrom = "\a\b\f\n\r\t\v\\";
  static constexpr std::string_view kShortTo = "abfnrtv\\";
  if (c == '\'') return "'\\''";
  std::string s = "'";
  if (const size_t k = kShortFrom.find(static_cast<char>(c)); k != std::string_view::npos) {
    s += '\\';
    s += kShortTo[k];
  } else if (c < 0x20 || c == 0x7F) {
    s += "\\x";
    s += kHex[c >> 4];
    s += kHex[c & 0xF];
  } else if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c <= 0xA0 || c == 0xAD) {  // not printable
    s += "\\u00";
    s += kHex[c >> 4];
    s += kHex[c & 0xF];
  } else {
    utf8::Append(s, c);
  }
  s += '\'';
  return s;
}

}  // namespace

Error Parser::Syntax(std::string_view context, size_t at) const {
  return Error("invalid character " + QuoteChar(static_cast<unsigned char>(p_[at])) + " " +
               std::string(context) + " at offset " + std::to_string(at));
}

Error Parser::Eof(EofAt where) const {
  if (first_) return Error("unexpected EOF");
  std::string_view context;
  switch (where) {
    case EofAt::kValue:
      return Error("unexpected end of JSON input");
    case EofAt::kNumberSign:
      context = "in numeric literal";
      break;
    case EofAt::kNumberDot:
      context = "after decimal point in numeric literal";
      break;
    case EofAt::kNumberExp:
      context = "in exponent of numeric literal";
      break;
    case EofAt::kEscape:
      context = "in string escape code";
      break;
    case EofAt::kHexEscape:
      context = "in \\u hexadecimal character escape";
      break;
  }
  return Error("invalid character ' ' " + std::string(context) + " at offset " +
               std::to_string(n_));
}

Status Parser::Run(Value& root) {
  struct Frame {
    Value* v;  // stays valid: a container grows only while it is on top
    size_t begin;
  };
  std::vector<Frame> stack;
  Value* target = &root;
  SkipSpace();
  if (i_ == n_) return first_ ? Error("EOF") : Eof(EofAt::kValue);
  for (;;) {
    // A value starts at p_[i_].
    const char c = p_[i_];
    if (c == '{' || c == '[') {
      if (stack.size() >= kMaxDepth) return Syntax("exceeded max depth", i_);
      const bool object = c == '{';
      *target = object ? Value::MakeObject() : Value::MakeArray();
      stack.push_back({target, i_});
      i_++;
      SkipSpace();
      if (i_ == n_) return Eof(EofAt::kValue);
      if (p_[i_] == (object ? '}' : ']')) {
        i_++;
        target->set_span(stack.back().begin, i_);
        stack.pop_back();
      } else {
        if (object) {
          if (!BeginMember(*target, target)) return *err_;
        } else {
          target = &target->as_array().emplace_back();
        }
        continue;
      }
    } else if (!ParseScalar(*target)) {
      return *err_;
    }
    // A value is complete: close finished containers, then find the next one.
    for (;;) {
      if (stack.empty()) {
        if (!first_) {
          SkipSpace();
          if (i_ < n_) return Syntax("after top-level value", i_);
        }
        if (range_err_) return *range_err_;
        return Ok();
      }
      Value* open = stack.back().v;
      const bool object = open->is_object();
      SkipSpace();
      if (i_ == n_) return Eof(EofAt::kValue);
      const char d = p_[i_];
      if (d == ',') {
        i_++;
        SkipSpace();
        if (i_ == n_) return Eof(EofAt::kValue);
        if (object) {
          if (!BeginMember(*open, target)) return *err_;
        } else {
          target = &open->as_array().emplace_back();
        }
        break;
      }
      if (d == (object ? '}' : ']')) {
        i_++;
        open->set_span(stack.back().begin, i_);
        stack.pop_back();
        continue;
      }
      return Syntax(object ? "after object key:value pair" : "after array element", i_);
    }
  }
}

bool Parser::BeginMember(Value& object, Value*& target) {
  if (p_[i_] != '"') return Fail(Syntax("looking for beginning of object key string", i_));
  Member& m = object.as_object().emplace_back();
  if (!ParseString(m.key)) return false;
  SkipSpace();
  if (i_ == n_) return Fail(Eof(EofAt::kValue));
  if (p_[i_] != ':') return Fail(Syntax("after object key", i_));
  i_++;
  SkipSpace();
  if (i_ == n_) return Fail(Eof(EofAt::kValue));
  target = &m.value;
  return true;
}

bool Parser::ParseScalar(Value& v) {
  const size_t begin = i_;
  bool ok;
  switch (p_[i_]) {
    case '"':
      v = Value::String({});
      ok = ParseString(v.as_string());
      break;
    case 't':
      ok = ParseLiteral("true", Value::Bool(true), v);
      break;
    case 'f':
      ok = ParseLiteral("false", Value::Bool(false), v);
      break;
    case 'n':
      ok = ParseLiteral("null", Value(), v);
      break;
    default:
      if (p_[i_] != '-' && !IsDigit(p_[i_])) {
        return Fail(Syntax("looking for beginning of value", i_));
      }
      ok = ParseNumber(v);
  }
  if (!ok) return false;
  v.set_span(begin, i_);
  return true;
}

bool Parser::ParseLiteral(std::string_view word, Value v, Value& out) {
  for (size_t k = 1; k < word.size(); k++) {
    if (i_ + k < n_ && p_[i_ + k] == word[k]) continue;
    const std::string context =
        "in literal " + std::string(word) + " (expecting '" + word[k] + "')";
    if (i_ + k < n_) return Fail(Syntax(context, i_ + k));
    if (first_) return Fail(Error("unexpected EOF"));
    return Fail(Error("invalid character ' ' " + context + " at offset " + std::to_string(n_)));
  }
  i_ += word.size();
  out = std::move(v);
  return true;
}

}  // namespace detail

Result<Value> Decode(std::string_view text) {
  Value root;
  Status st = detail::Parser(text, false).Run(root);
  if (!st) return st.error();
  return root;
}

Result<Value> DecodeFirst(std::string_view text) {
  Value root;
  Status st = detail::Parser(text, true).Run(root);
  if (!st) return st.error();
  return root;
}

}  // namespace ploven::json
