/*
 * Copies a damaged file's bytes aside before the file is overwritten. Marking only sets an atomic
 * flag; keep_before_overwrite acts on it, so it has to run before the overwrite. The flag is
 * cleared once the copy has its final name or there is nothing to copy, while a failure leaves it
 * set for the next call.
 */
#include "platform/fs/unusable_file.h"

#include <unistd.h>

#include <string>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace parvello::fs {
namespace {

// Looks at the entry itself, so a dangling link also counts as taken.
bool name_taken(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace

UnusableFile::UnusableFile(std::filesystem::path file) : file_(std::move(file)) {}

void UnusableFile::mark_unusable() { pending_.store(true); }

void UnusableFile::mark_unusable_unless_missing(const std::error_code& read_error) {
  if (read_error != std::errc::no_such_file_or_directory && read_error != not_a_regular_file()) mark_unusable();
}

bool UnusableFile::pending() const { return pending_.load(); }

std::expected<std::optional<std::filesystem::path>, std::error_code> UnusableFile::keep_before_overwrite() {
  if (!pending_.load()) return std::nullopt;
  std::lock_guard lock(mutex_);
  // Checked again under the lock: a caller that waited while another made the copy finds the flag
  // clear and makes no second one.
  if (!pending_.load()) return std::nullopt;
  const auto bytes = read_file(file_);
  if (!bytes) {
    const bool missing = bytes.error() == std::errc::no_such_file_or_directory;
    if (!missing && bytes.error() != not_a_regular_file()) return std::unexpected(bytes.error());
    // Gone meanwhile, or a pipe or device the write replaces by name:
    // nothing of ours to lose.
    pending_.store(false);
    return std::nullopt;
  }
  const std::string base = file_.filename().string() + ".corrupt-" + std::to_string(clock::now_unix_ms());
  for (unsigned n = 0; n < 1000; ++n) {
    const auto copy = file_.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
    // The rename below would replace an existing file, so a taken name is passed over: after
    // "corrupt-5" come "corrupt-5-1" and so on to "corrupt-5-999", then file_exists.
    if (name_taken(copy)) continue;
    // Named like the program's other temporary files, so a start after a
    // crash in the middle of this removes it too.
    auto temp = copy;
    temp += ".json.tmp";
    if (auto written = write_file_synced(temp, *bytes); !written) {
      ::unlink(temp.c_str());
      return std::unexpected(written.error());
    }
    std::error_code error;
    std::filesystem::rename(temp, copy, error);
    if (error) {
      ::unlink(temp.c_str());
      return std::unexpected(error);
    }
    (void)sync_directory(file_.parent_path());
    pending_.store(false);
    return copy;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace parvello::fs
