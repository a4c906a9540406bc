// The means to settle one page call, shared by everyone who may answer it: the dispatcher, and a
// body that keeps it to answer later (the folder chooser, once the player has chosen).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/invocation.hpp"

namespace launcher {

class CallReply {
 public:
  // `respond` settles the page's call; `command` names it in failure texts.
  CallReply(std::string_view command, std::function<void(CommandAnswer)> respond);

  // Any thread. The first answer settles the call and the later ones are dropped. When every copy
  // has gone without an answer, the call is settled with a failure, so that no call waits for
  // good whatever a body did with its reply.
  void send(CommandAnswer answer) const;

  // Runs `produce`, which answers through this reply; anything that escapes it (a fatal fault,
  // an exhausted memory, any other exception) settles the call with a text naming the command
  // instead, and its text goes to standard error. Nothing escapes.
  void answer_from(const std::function<void()>& produce) const;

  // "Command NAME failed: REASON"
  static std::string failure_text(std::string_view command, std::string_view reason);

 private:
  class Call;
  std::shared_ptr<Call> call_;
};

}  // namespace launcher
