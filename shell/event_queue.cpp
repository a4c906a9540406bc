#include "shell/event_queue.hpp"

#include <algorithm>
#include <optional>

namespace launcher {
namespace {

std::optional<std::string_view> stage_of(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto stage = payload.find("stage");
  if (stage == payload.end() || !stage->is_string()) return std::nullopt;
  return stage->get_ref<const std::string&>();
}

}  // namespace

bool EventQueue::push(std::string_view name, nlohmann::json payload) {
  QueuedEvent event{std::string(name), std::move(payload)};
  const auto stage = stage_of(event.payload);
  std::lock_guard lock(mutex_);
  const bool was_empty = events_.empty();
  const auto same_event = std::find_if(events_.rbegin(), events_.rend(),
                                       [&](const QueuedEvent& e) { return e.name == event.name; });
  // Only the event's latest payload may be replaced: an older one of the same stage is
  // followed by a stage change that the page must still see.
  if (same_event != events_.rend() && stage_of(same_event->payload) == stage) {
    events_.erase(std::next(same_event).base());
  }
  events_.push_back(std::move(event));
  return was_empty;
}

std::vector<QueuedEvent> EventQueue::take() {
  std::vector<QueuedEvent> taken;
  std::lock_guard lock(mutex_);
  taken.swap(events_);
  return taken;
}

}  // namespace launcher
