/*
 * Queues text in memory for one background thread that writes it to a descriptor. write() appends
 * to pending_, drain() swaps it out as a batch and writes it without holding the lock, and one
 * condition variable signals both directions.
 */
#include "web/line_writer.hpp"

#include <unistd.h>

#include <cerrno>

namespace velbrook::web {

LineWriter::LineWriter(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), thread_([this] { drain(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LineWriter::write(std::string_view text) {
  {
    std::unique_lock lock(mutex_);
    // An empty queue accepts text of any size; otherwise text longer than capacity_ would wait
    // forever.
    changed_.wait(lock,
                  [&] { return pending_.empty() || pending_.size() + text.size() <= capacity_; });
    pending_.append(text);
  }
  changed_.notify_all();
}

void LineWriter::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void LineWriter::drain() {
  std::string batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      changed_.notify_all();
      changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      // Stopping ends the loop only once pending_ is empty, so queued text is still taken up.
      if (pending_.empty()) return;
      batch.swap(pending_);
      busy_ = true;
    }
    changed_.notify_all();
    std::size_t done = 0;
    while (done < batch.size()) {
      ssize_t n = ::write(fd_, batch.data() + done, batch.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    batch.clear();
  }
}

}  // namespace velbrook::web
