#pragma once
// Diagnostic lines on standard error; the program keeps no log file.
//
// Callers must never put secrets in a line: tokens, passwords, the shortcut
// token, authorization codes, key material or vault contents. Name the
// failure and pass the error text, not the data that caused it. log_line
// cannot tell a secret from any other text, so it does not try.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::log {

// Writes `line` followed by a newline. Safe from any thread: each line
// leaves in one piece and lines from different threads never interleave.
// Control characters in it are escaped first (escape_controls), so text
// that came from outside (a page, a file, a path) can neither start a line of
// its own nor send a terminal its escape sequences.
void log_line(std::string_view line);

// `text` with every control character written out as a backslash escape:
// line feed, carriage return and tab as backslash-n, -r and -t; the other C0
// controls and DEL as backslash-x and two hex digits; the C1 controls
// (U+0080 to U+009F) as backslash-u, 00 and two hex digits; and each byte
// that is not part of valid UTF-8 as backslash-x and its two hex digits.
// Everything else, other non-ASCII text included, stays as it is.
std::string escape_controls(std::string_view text);

// Receives every line (without its newline) in place of standard error
// while installed: the headless backend and tests read lines through it.
// It runs with the log's lock held, so lines reach it one at a time and in
// order; a line it logs itself goes to standard error instead.
using Sink = std::function<void(std::string_view line)>;

// Installs a sink for its lifetime and puts the previous one back
// afterwards. Overrides nest; end them in reverse order.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(Sink sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  Sink previous_;
};

// Collects the lines logged while it exists (a sink kept in a list).
class LogCapture {
 public:
  LogCapture();
  std::vector<std::string> lines() const;

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
  ScopedLogSink scope_;
};

}  // namespace parvello::log
