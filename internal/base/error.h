// Errors are values: a message plus an optional cause. Wrapping joins them
// as "context: cause", which is the only form of context this program adds.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace ploven {

class Error {
 public:
  // Kinds a caller may need to act on; everything else is kOther.
  enum class Kind { kOther, kNotExist };

  explicit Error(std::string message, Kind kind = Kind::kOther)
      : message_(std::move(message)), kind_(kind) {}

  // "context: cause", keeping the cause for Is() checks.
  static Error Wrap(std::string_view context, const Error& cause);

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  Kind kind() const { return kind_; }
  // True when this error or any of its causes has the given kind.
  bool Is(Kind kind) const;

 private:
  std::string message_;
  Kind kind_ = Kind::kOther;
  std::shared_ptr<const Error> cause_;
};

// A value or an error. Converts implicitly from either, so functions can
// `return value;` or `return Error("...");`.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  const Error& error() const { assert(!ok()); return std::get<1>(v_); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error, for operations without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_shared<Error>(std::move(error))) {}

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(!ok()); return *error_; }

 private:
  std::shared_ptr<Error> error_;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace ploven
