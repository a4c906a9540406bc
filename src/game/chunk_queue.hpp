// A bounded queue of byte chunks from one producing thread to one consuming thread. The
// producer waits while the queue is full, so a slow consumer holds back the producer instead
// of letting memory grow; spent chunks are handed back and their storage reused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

class ChunkQueue {
 public:
  explicit ChunkQueue(std::size_t byte_limit) : byte_limit_(byte_limit) {}

  // Waits while the queue holds byte_limit bytes or more, then queues a copy of `bytes`.
  void push(std::string_view bytes);
  // Ends the input: pop() gives false once the queued chunks are taken.
  void close();
  // Waits for the next chunk and moves it into `chunk`; false when closed and empty.
  bool pop(std::string& chunk);
  // Takes back a spent chunk's storage for a later push.
  void recycle(std::string&& chunk);

 private:
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<std::string> chunks_;
  std::vector<std::string> spare_;
  std::size_t queued_bytes_ = 0;
  std::size_t byte_limit_;
  bool closed_ = false;
};

}  // namespace launcher
