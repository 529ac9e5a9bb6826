/*
 * Checks the log by two routes: standard error redirected to a temporary file, and sinks that take
 * the lines in memory. The first shows that lines from many threads stay whole and in order. The
 * second covers nested captures, a sink that itself logs, and escaped text as it reaches a sink;
 * the escaping function is also called directly, code by code.
 */
#include "platform/log/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parvello::log {
namespace {

// Sends standard error to a file for the object's lifetime.
class StderrToFile {
 public:
  // Keeps a duplicate of the old descriptor, then points standard error at the file. This holds
  // for the whole process, so lines from all threads land there.
  explicit StderrToFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrToFile() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line_for(int thread, int i) {
  // Long enough that a torn write would show inside a line.
  return "parvello: thread " + std::to_string(thread) + " line " + std::to_string(i) + " " +
         std::string(200 + (i % 50), static_cast<char>('a' + thread % 26));
}

TEST(Log, ConcurrentLinesReachStandardErrorWhole) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("parvello-log-test-" + std::to_string(::getpid()) + ".txt");
  constexpr int kThreads = 16, kLines = 200;
  {
    // The threads are joined inside this block, so every line is written before standard error is
    // restored and the file is read.
    StderrToFile redirect(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) log_line(line_for(t, i));
      });
    }
    for (auto& t : threads) t.join();
  }
  std::istringstream in(read_all(path));
  std::filesystem::remove(path);
  std::map<int, int> next_per_thread;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "parvello: thread %d line %d", &t, &i), 2) << line;
    ASSERT_EQ(line, line_for(t, i));
    // Each thread's lines keep their order.
    EXPECT_EQ(next_per_thread[t]++, i);
    ++count;
  }
  // 16 threads with 200 lines each make 3200. This catches lines missing at a thread's end, which
  // the order check would not notice.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Log, CaptureTakesLinesInOrderAndNests) {
  LogCapture outer;
  log_line("[RUN] first");
  {
    LogCapture inner;
    log_line("parvello: inner");
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"parvello: inner"});
  }
  // With inner gone, outer receives lines again; an empty line still counts as one.
  log_line("");
  log_line("[RUN] last");
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"[RUN] first", "", "[RUN] last"}));
}

TEST(Log, SinkThatLogsDoesNotDeadlock) {
  // Declared before the sink that refers to it, so it is destroyed only after the sink is removed.
  std::vector<std::string> seen;
  ScopedLogSink sink([&](std::string_view line) {
    seen.emplace_back(line);
    log_line("parvello: logged from a sink");  // goes to standard error
  });
  log_line("x");
  // Only x is seen, because the line logged inside the sink goes past it; handing that line back
  // to the sink would recurse without end.
  EXPECT_EQ(seen, std::vector<std::string>{"x"});
}

// Text from outside (a page title, a file, a path) reaches a terminal as
// text: no escape sequence, no line of its own.
TEST(Log, ControlCharactersAreWrittenOut) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text, ünïcödé and 😀", "plain text, ünïcödé and 😀"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
      {std::string("nul\0bell\a del\x7f", 14), "nul\\x00bell\\x07 del\\x7f"},
      {"c1 \xc2\x9b" "31m and \xc2\x85", "c1 \\u009b31m and \\u0085"},
      {"nbsp\xc2\xa0stays", "nbsp\xc2\xa0stays"},
      {"bare \x9b and \xff\xfe, cut \xe2\x82", "bare \\x9b and \\xff\\xfe, cut \\xe2\\x82"},
      {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.in), c.out);
    // Sending the same text through log_line shows that a sink gets it already escaped.
    LogCapture capture;
    log_line(c.in);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{c.out});
  }
}

// Every control character, C0, DEL and the whole C1 range (U+0080 to
// U+009F, which a terminal may take as escapes), is written out; the first
// character after them (U+00A0) is text.
TEST(Log, EveryControlCharacterIsWrittenOut) {
  // Two bytes are enough up to U+07FF: code 0x9B becomes C2 9B.
  const auto utf8 = [](unsigned code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  };
  const auto hex = [](const char* prefix, unsigned code) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02x", prefix, code);
    return std::string(text);
  };
  // The range runs one past the C1 controls, so U+00A0 shows where escaping stops.
  for (unsigned code = 0; code <= 0xA0; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    SCOPED_TRACE(code);
    std::string want;
    // The short escapes come first, as their codes would also match the test for below 0x80.
    if (code == '\n') want = "\\n";
    else if (code == '\r') want = "\\r";
    else if (code == '\t') want = "\\t";
    else if (code < 0x80) want = hex("\\x", code);
    else if (code < 0xA0) want = hex("\\u00", code);
    else want = utf8(code);
    // The brackets show that the characters on both sides are neither swallowed nor changed.
    EXPECT_EQ(escape_controls("<" + utf8(code) + ">"), "<" + want + ">");
  }
}

}  // namespace
}  // namespace parvello::log
