// The running executable and the start of a new, independent process, as a
// self-update needs them: find the file that runs, and start its
// replacement without waiting for it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace parvello::facilities {

// The full path of the running executable (/proc/self/exe), or why not.
std::expected<std::filesystem::path, std::string> running_executable_path();

// This process's identifier.
std::uint32_t current_process_id();

// Starts `program` with no arguments (argv[0] is its path), this process's
// environment, working directory and standard streams, in a session of its
// own so it outlives this process and its terminal. Does not wait for it.
// A program that cannot be executed fails here, with the system's text.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& program);

}  // namespace parvello::facilities
