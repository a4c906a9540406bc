#include "shell/event_queue.hpp"

#include <algorithm>

namespace launcher {
namespace {

std::optional<std::string> stage_of(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto stage = payload.find("stage");
  if (stage == payload.end() || !stage->is_string()) return std::nullopt;
  return stage->get<std::string>();
}

}  // namespace

bool EventQueue::push(std::string_view name, nlohmann::json payload) {
  Entry entry{{std::string(name), std::move(payload)}, std::nullopt};
  entry.stage = stage_of(entry.event.payload);
  std::lock_guard lock(mutex_);
  const bool was_empty = entries_.empty();
  const auto same_event = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) {
    return e.event.name == entry.event.name;
  });
  // Only the event's latest payload may be replaced: an older one of the same stage is
  // followed by a stage change that the page must still see.
  if (same_event != entries_.rend() && same_event->stage == entry.stage) {
    entries_.erase(std::next(same_event).base());
  }
  entries_.push_back(std::move(entry));
  return was_empty;
}

std::vector<QueuedEvent> EventQueue::take() {
  std::vector<Entry> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  std::vector<QueuedEvent> events;
  events.reserve(taken.size());
  for (Entry& entry : taken) events.push_back(std::move(entry.event));
  return events;
}

}  // namespace launcher
