// A value behind a mutex that breaks for good when a holder fails while holding it: an
// exception that leaves the guard's scope marks the value as poisoned, and every later
// lock() raises FatalFault with the text given at construction. Callable from any thread.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "lib/fatal_fault.hpp"

namespace launcher {

template <class T>
class PoisonableMutex {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_on_entry_) owner_.poisoned_ = true;
      owner_.mutex_.unlock();
    }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(owner), exceptions_on_entry_(std::uncaught_exceptions()) {}
    PoisonableMutex& owner_;
    int exceptions_on_entry_;
  };

  PoisonableMutex(T value, std::string poisoned_text)
      : value_(std::move(value)), poisoned_text_(std::move(poisoned_text)) {}

  // Blocks until the value is free. Throws FatalFault when an earlier holder failed.
  Guard lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      throw FatalFault(poisoned_text_);
    }
    return Guard(*this);
  }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;  // guarded by mutex_
  const std::string poisoned_text_;
};

}  // namespace launcher
