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
// the child is reaped when it ends.
Result<> spawn_detached(const std::vector<std::string>& argv);

// The argument list that opens a URL or a file with the default handler.
// Refuses an empty target and one that would read as an option.
Result<std::vector<std::string>> open_command(const std::string& target);

// The argument list that shows a file selected in the file manager.
std::vector<std::string> reveal_command(const std::filesystem::path& file);

// A file URL for an absolute path, with everything but unreserved
// characters and "/" percent-encoded.
std::string file_url(const std::filesystem::path& absolute);

}  // namespace parvello::host
