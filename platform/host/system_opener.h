#pragma once
// Opening URLs and files with the desktop's default handler, and showing a
// file in its folder, for desktop backends. Programs are started with an
// argument list, never through a shell, so no text can change the command.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/types.h"

namespace parvello::host {

// Starts `argv[0]` (looked up on PATH) with `argv`, without waiting for it;
// the child is reaped when it ends. Every program the browser hands
// something over to starts here; its standard output and error go to
// /dev/null, never to the browser's.
Result<> spawn_detached(const std::vector<std::string>& argv);

// The argument list that opens a URL or a file with the default handler.
// Refuses an empty target and one that would read as an option.
Result<std::vector<std::string>> open_command(const std::string& target);

// The argument list that shows a file selected in the file manager.
std::vector<std::string> reveal_command(const std::filesystem::path& file);

// Runs `argv[0]` (looked up on PATH) with `argv` to its end and gives what
// it wrote to standard output; a program that cannot start or ends with a
// failure gives the reason.
Result<std::string> run_to_end(const std::vector<std::string>& argv);

// Asks the session bus whether a file manager serves there (running, or
// one the bus starts on the first call). Only the bus itself answers, at
// once, so this never waits for a file manager to start.
Result<bool> file_manager_on_session_bus();

// Shows a file selected in the file manager. Fails, with a reason the user
// can read, when no file manager can be reached; the call itself is not
// waited for, as a file manager may take its time to start.
Result<> reveal_in_file_manager(const std::filesystem::path& file);

// A file URL for an absolute path, with everything but unreserved
// characters and "/" percent-encoded.
std::string file_url(const std::filesystem::path& absolute);

}  // namespace parvello::host
