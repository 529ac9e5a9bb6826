/*
 * Escapes each line and hands it to the installed sink, or to standard error when there is none.
 * One mutex guards the current sink and stays held while a line is delivered, except for lines
 * logged by a sink itself. ScopedLogSink swaps the sink under that same mutex, and LogCapture uses
 * it to fill a list of its own.
 */
#include "platform/log/log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/text/utf8.h"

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

// write() may take only part of the data, so the loop goes on from where it stopped, and starts
// again when a signal interrupts it.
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
  // Text and newline share one buffer, so they normally leave in a single write() call.
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer.push_back('\n');
  write_all(STDERR_FILENO, buffer.data(), buffer.size());
}

constexpr char kHex[] = "0123456789abcdef";

void append_hex(std::string& out, const char* prefix, unsigned value) {
  out += prefix;
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

}  // namespace

std::string escape_controls(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    // Unsigned, so that bytes from 0x80 on do not compare as negative.
    const auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c == '\t') {
      out += "\\t", ++i;
    } else if (c < 0x80) {
      append_hex(out, "\\x", c), ++i;
    } else if (const text::Utf8Step step = text::decode_utf8_at(input, i); !step.valid) {
      // Every byte of a sequence that is not UTF-8, one by one.
      for (std::size_t k = 0; k < step.length; ++k) append_hex(out, "\\x", static_cast<unsigned char>(input[i + k]));
      i += step.length;
    } else {
      if (step.code_point < 0xA0) {
        append_hex(out, "\\u00", static_cast<unsigned>(step.code_point));  // a C1 control
      } else {
        out.append(input.substr(i, step.length));
      }
      i += step.length;
    }
  }
  return out;
}

void log_line(std::string_view raw) {
  const std::string escaped = escape_controls(raw);
  const std::string_view line = escaped;
  // Checked before locking, since this thread already holds the mutex and a std::mutex cannot be
  // locked twice.
  if (in_sink) {
    write_stderr_line(line);
    return;
  }
  std::lock_guard lock(log_mutex());
  if (const Sink& sink = current_sink()) {
    // The destructor clears the flag even when the sink throws.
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
  // Separate from the log's mutex: lines() may read while another thread appends.
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

// The sink holds its own share of the list. lines_ must stay declared before scope_, because the
// lambda copies it here.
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
