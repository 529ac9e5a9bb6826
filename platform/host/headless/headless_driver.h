#pragma once
// `parvello-headless`: the whole application on the headless backend, driven
// by one JSON object per line on standard input and answering each with one
// JSON line on standard output, in order. The protocol is in README.md here.

#include <filesystem>
#include <functional>
#include <optional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/host/headless/headless_session.h"

namespace parvello::host::headless {

struct DriverOptions {
  std::filesystem::path data_dir;
  std::vector<std::string> launch_args;
};

// Reads `--data-dir DIR [-- LAUNCH_ARGS...]` (arguments after the program name).
Result<DriverOptions> parse_driver_args(const std::vector<std::string>& args);

// Answers one request line; sets `stop` after a successful exit.
std::string handle_driver_line(HeadlessSession& session, const std::string& line, bool& stop);

// Where the driver reads its requests: the next line, or none at the end.
using LineSource = std::function<std::optional<std::string>()>;

// Runs a whole session over the lines and the stream; the process's exit
// code. The end of the lines exits in order.
int run_driver(const LineSource& next_line, std::ostream& out, const DriverOptions& options, AppEntry entry);
int run_driver(std::istream& in, std::ostream& out, const DriverOptions& options, AppEntry entry);

// The lines of a file descriptor, ending early when a termination signal
// (SIGTERM, SIGINT, SIGHUP) comes: the tool then exits in order, as the
// browser does.
LineSource lines_until_terminated(int fd);

// The executable's main: parses the arguments, then runs the driver on
// standard input and output. Wrong arguments print the usage and give 2.
int headless_main(int argc, char** argv, AppEntry entry);

}  // namespace parvello::host::headless
