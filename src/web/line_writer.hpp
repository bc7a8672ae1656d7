#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velbrook::web {

// Writes text to a file descriptor from a thread of its own, so a slow terminal or pipe
// never holds up the threads that produce the text. The buffer is bounded: when it is full,
// producers wait for the writer.
class LineWriter {
 public:
  LineWriter(int fd, std::size_t capacity);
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
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velbrook::web
