// The archive package's failures and its small result type. Every kxfile
// operation that can fail returns a KXResult; nothing throws or logs.
#pragma once

#include <cassert>
#include <string_view>
#include <utility>
#include <variant>

namespace kxfile {

enum class KXError {
  NoHash,
  InvalidDepth,
  InvalidCharacter,
  InvalidLength,
  Unknown,
};

// The fixed text of each kind, e.g. "No hash was provided". Callers put it
// into their own messages. The view refers to static storage.
std::string_view error_text(KXError error);

// A value or a KXError.
template <class T>
class [[nodiscard]] KXResult {
 public:
  KXResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT implicit
  KXResult(KXError error) : state_(std::in_place_index<1>, error) {}       // NOLINT implicit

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
  KXError error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, KXError> state_;
};

}  // namespace kxfile
