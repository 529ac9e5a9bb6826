// Completion of an update that the previous run installed: when the running
// executable is the one the record names (by SHA-256), the installed version
// is recorded and the leftovers of the swap are removed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "src/store/update_policy.h"
#include "src/update/pending_record.h"

namespace parvello {

// The record, or none when it cannot be read or is not a record (its
// version must be a version text or null).
std::optional<PendingUpdate> read_pending_update(const std::filesystem::path& path);

// 64 lower-case hexadecimal digits of the file's SHA-256, or none.
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);

// The running executable's path.
std::optional<std::filesystem::path> current_exe_path();

// Runs the step. `record_installed` stores the version (none for a null one)
// and digest in the settings. Only files the swap itself leaves are deleted: `old_path` when it
// is a regular file at the executable's path plus ".old", and `pending_path`
// when it lies directly in the `updates` folder; any other path is left alone.
void complete_pending_update(const std::filesystem::path& data_dir, const std::filesystem::path& executable,
                             const std::function<void(const std::optional<Version>&, const std::string&)>& record_installed);

}  // namespace parvello
