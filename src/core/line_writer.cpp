/*
 * Producers append to pending_ under the mutex; drain, on its own thread, swaps out the batch and
 * writes it with the mutex released. pendingReady_ wakes the writer, and drained_ wakes write and
 * flush. The destructor sets stopping_ and waits for the thread.
 */
#include "core/line_writer.hpp"

#include <unistd.h>

#include <cerrno>

namespace velbrook::core {

// thread_ is declared last, so drain starts after the other members are set up.
LineWriter::LineWriter(int fd, std::size_t capacity, std::chrono::milliseconds gather)
    : fd_(fd), capacity_(capacity), gather_(gather), thread_([this] { drain(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  pendingReady_.notify_all();
  thread_.join();
}

void LineWriter::write(std::string_view text) {
  bool first = false;
  bool full = false;
  {
    std::unique_lock lock(mutex_);
    // A text longer than the whole capacity goes in once the buffer is empty; it would otherwise
    // wait forever.
    drained_.wait(lock,
                  [&] { return pending_.empty() || pending_.size() + text.size() <= capacity_; });
    first = pending_.empty();
    pending_.append(text);
    full = pending_.size() >= capacity_ / 2;
  }
  // Only the line that starts a batch wakes the writer; a half-full buffer cuts the gathering
  // short.
  if (first || full) pendingReady_.notify_one();
}

void LineWriter::flush() {
  std::unique_lock lock(mutex_);
  flushing_ = true;
  pendingReady_.notify_one();
  // An empty pending_ is not enough: the batch swapped out of it may still be on its way, which
  // busy_ tells.
  drained_.wait(lock, [this] { return pending_.empty() && !busy_; });
  flushing_ = false;
}

void LineWriter::drain() {
  std::string batch;
  std::unique_lock lock(mutex_);
  while (true) {
    busy_ = false;
    drained_.notify_all();
    pendingReady_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Empty here means stopping_ is set, so text left at shutdown is written before the thread
    // ends.
    if (pending_.empty()) return;
    pendingReady_.wait_for(lock, gather_, [this] {
      return stopping_ || flushing_ || pending_.size() >= capacity_ / 2;
    });
    batch.swap(pending_);
    busy_ = true;
    lock.unlock();
    drained_.notify_all();
    std::size_t done = 0;
    while (done < batch.size()) {
      ssize_t n = ::write(fd_, batch.data() + done, batch.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    batch.clear();
    lock.lock();
  }
}

}  // namespace velbrook::core
