// Events on their way from command code to the page. Emitters queue payloads from any thread;
// the main loop takes everything queued at once and hands it to the page in one script.
//
// While a payload waits, a newer one of the same event and the same stage takes its place, so
// a flood of progress events never piles up: the page sees each event's last record and every
// change of stage, in the order in which each event's payloads were queued. A payload's stage
// is its "stage" text; payloads without one share one stage.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct QueuedEvent {
  std::string name;
  nlohmann::json payload;
};

class EventQueue {
 public:
  // Answers true when nothing was queued before, that is when the caller must arrange for
  // one `take`. Any thread.
  bool push(std::string_view name, nlohmann::json payload);

  // Everything queued so far, oldest first; the queue is empty afterwards. Any thread.
  std::vector<QueuedEvent> take();

 private:
  std::mutex mutex_;
  std::vector<QueuedEvent> events_;
};

}  // namespace launcher
