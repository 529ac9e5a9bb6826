#pragma once
// `parvello-headless`: the whole application on the headless backend, driven
// by one JSON object per line on standard input and answering each with one
// JSON line on standard output, in order. The protocol is in README.md here.

#include <filesystem>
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

// Runs a whole session over the two streams; the process's exit code.
int run_driver(std::istream& in, std::ostream& out, const DriverOptions& options, AppEntry entry);

// The executable's main: parses the arguments, then runs the driver on
// standard input and output. Wrong arguments print the usage and give 2.
int headless_main(int argc, char** argv, AppEntry entry);

}  // namespace parvello::host::headless
