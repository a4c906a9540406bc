// The one result type of the project: a value, or one user-facing message.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace launcher {

// A failure: the message exactly as the user sees it ("what failed: cause").
struct Error {
  std::string message;
  // The system's code behind the message when the system failed: what the failure is, told
  // without reading the text. Empty for the program's own failures.
  std::error_code cause;
};

inline Error fail(std::string message, std::error_code cause = {}) {
  Error error;
  error.message = std::move(message);
  error.cause = cause;
  return error;
}

// `error` with `prefix` put before its message; its cause stays.
inline Error with_prefix(std::string_view prefix, Error error) {
  error.message.insert(0, prefix);
  return error;
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(state_).message;
  }
  const std::error_code& cause() const {
    assert(!ok());
    return std::get<1>(state_).cause;
  }
  // Passes this failure on as the failure of a result of another type.
  Error take_error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT implicit

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    assert(failed_);
    return error_.message;
  }
  const std::error_code& cause() const {
    assert(failed_);
    return error_.cause;
  }
  Error take_error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  Error error_;
  bool failed_ = false;
};

// Shorthand for "return the failure of this result unchanged".
#define LAUNCHER_TRY(result_expr)                                         \
  do {                                                                    \
    if (auto&& launcher_try_result = (result_expr); !launcher_try_result) \
      return std::move(launcher_try_result).take_error();                 \
  } while (0)

}  // namespace launcher
