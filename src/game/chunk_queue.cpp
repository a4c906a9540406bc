/*
 * Passes byte chunks between two threads under one mutex, with one condition for room and one for
 * data, and keeps returned strings for reuse.
 */
#include "game/chunk_queue.hpp"

namespace launcher {

void ChunkQueue::push(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // The limit is tested before the chunk is added, so the total can pass it: at limit 100, 99
  // queued bytes still admit 50 more.
  not_full_.wait(lock, [&] { return queued_bytes_ < byte_limit_; });
  std::string chunk;
  if (!spare_.empty()) {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  }
  chunk.assign(bytes);
  queued_bytes_ += chunk.size();
  chunks_.push_back(std::move(chunk));
  not_empty_.notify_one();
}

void ChunkQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  not_empty_.notify_one();
}

bool ChunkQueue::pop(std::string& chunk) {
  std::unique_lock lock(mutex_);
  not_empty_.wait(lock, [&] { return !chunks_.empty() || closed_; });
  if (chunks_.empty()) return false;
  chunk = std::move(chunks_.front());
  chunks_.pop_front();
  queued_bytes_ -= chunk.size();
  not_full_.notify_one();
  return true;
}

void ChunkQueue::recycle(std::string&& chunk) {
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(chunk));
}

}  // namespace launcher
