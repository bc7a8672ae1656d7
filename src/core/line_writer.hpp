#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velbrook::core {

// Writes text to a file descriptor from a thread of its own, so a slow terminal or pipe
// never holds up the threads that produce the text. The writer wakes once per batch, not per
// line: after the first line of a batch it gathers for a short while, so a busy service pays
// for a thread wake-up and a write every few milliseconds instead of on every request. The
// buffer is bounded: when it is full, producers wait for the writer.
class LineWriter {
 public:
  LineWriter(int fd, std::size_t capacity,
             std::chrono::milliseconds gather = std::chrono::milliseconds(5));
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void write(std::string_view text);
  // Returns once everything written so far has reached the descriptor.
  void flush();

 private:
  void drain();

  int fd_;
  std::size_t capacity_;
  std::chrono::milliseconds gather_;
  std::mutex mutex_;
  std::condition_variable pendingReady_;  // the writer waits here
  std::condition_variable drained_;       // producers with a full buffer and flush() wait here
  std::string pending_;
  bool busy_ = false;
  bool flushing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velbrook::core
