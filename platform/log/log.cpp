#include "platform/log/log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace parvello::log {
namespace {

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by log_mutex().
Sink& current_sink() {
  static Sink sink;
  return sink;
}

// Set while a sink runs on this thread, so a sink that logs cannot
// deadlock on the log's own lock.
thread_local bool in_sink = false;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_stderr_line(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  write_all(STDERR_FILENO, buffer.data(), buffer.size());
}

}  // namespace

void log_line(std::string_view line) {
  if (in_sink) {
    write_stderr_line(line);
    return;
  }
  std::lock_guard lock(log_mutex());
  if (const Sink& sink = current_sink()) {
    struct InSink {
      InSink() { in_sink = true; }
      ~InSink() { in_sink = false; }
    } marker;
    sink(line);
  } else {
    write_stderr_line(line);
  }
}

ScopedLogSink::ScopedLogSink(Sink sink) {
  std::lock_guard lock(log_mutex());
  previous_ = std::exchange(current_sink(), std::move(sink));
}

ScopedLogSink::~ScopedLogSink() {
  std::lock_guard lock(log_mutex());
  current_sink() = std::move(previous_);
}

struct LogCapture::Lines {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture()
    : lines_(std::make_shared<Lines>()), scope_([lines = lines_](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
      }) {}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(lines_->mutex);
  return lines_->lines;
}

}  // namespace parvello::log
