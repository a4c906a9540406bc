#include "lib/call_reply.hpp"

#include <atomic>
#include <exception>
#include <iostream>
#include <new>
#include <utility>

namespace launcher {

class CallReply::Call {
 public:
  Call(std::string_view command, std::function<void(CommandAnswer)> respond)
      : command_(command), respond_(std::move(respond)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() { send(fail(failure_text(command_, "it was never answered"))); }

  void send(CommandAnswer answer) {
    if (answered_.exchange(true)) return;
    try {
      respond_(std::move(answer));
    } catch (const std::exception& fault) {
      // The page's end of the call is gone (the host could not take the answer); nobody is left
      // to tell but standard error.
      std::cerr << (std::string(fault.what()) + "\n") << std::flush;
    }
  }

  const std::string command_;

 private:
  const std::function<void(CommandAnswer)> respond_;
  std::atomic<bool> answered_ = false;
};

CallReply::CallReply(std::string_view command, std::function<void(CommandAnswer)> respond)
    : call_(std::make_shared<Call>(command, std::move(respond))) {}

void CallReply::send(CommandAnswer answer) const { call_->send(std::move(answer)); }

std::string CallReply::failure_text(std::string_view command, std::string_view reason) {
  return "Command " + std::string(command) + " failed: " + std::string(reason);
}

void CallReply::answer_from(const std::function<void()>& produce) const {
  try {
    try {
      produce();
    } catch (const std::bad_alloc&) {
      send(fail(failure_text(call_->command_, "out of memory")));
    } catch (const std::exception& fault) {
      std::cerr << (std::string(fault.what()) + "\n") << std::flush;
      send(fail(failure_text(call_->command_, fault.what())));
    } catch (...) {
      send(fail(failure_text(call_->command_, "unknown fault")));
    }
  } catch (...) {
    // Building the text itself ran out of memory; this one needs no more than a small string.
    send(fail("out of memory"));
  }
}

}  // namespace launcher
