/*
 * Finishes an executable swap in two phases. First come checks without effects: the record must
 * parse and its digest must equal that of the executable, otherwise everything stays as it was.
 * Then the version is reported through the callback, and the leftovers are removed, each under its
 * own path test.
 */
#include "src/lib/pending_update.h"

#include <filesystem>
#include <system_error>

#include "platform/crypto/hash.h"
#include "platform/facilities/process.h"
#include "platform/fs/fs.h"
#include "src/store/update_policy.h"

namespace parvello {

namespace {

// `symlink_status` does not follow links, so a link reports its own type and fails here, as does a
// missing path.
bool is_regular_file_not_link(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() == std::filesystem::file_type::regular && !ec;
}

// Resolving both folders first means `updates/sub/x` fails, since its parent is `updates/sub`, and
// `updates/../x` fails as well.
bool lies_directly_in(const std::filesystem::path& file, const std::filesystem::path& dir) {
  std::error_code ec1, ec2;
  auto parent = std::filesystem::weakly_canonical(std::filesystem::absolute(file).parent_path(), ec1);
  auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(dir), ec2);
  auto name = file.filename();
  return !ec1 && !ec2 && !name.empty() && name != "." && name != ".." && parent == folder;
}

}  // namespace

std::optional<PendingUpdate> read_pending_update(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) return std::nullopt;
  auto record = json::read<PendingUpdate>(*bytes);
  if (!record) return std::nullopt;
  // Unparsable text rejects the whole record, so the parse in `complete_pending_update` cannot
  // pass bad text off as "no version".
  if (record->version && !parse_version(*record->version)) return std::nullopt;
  return std::move(*record);
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) return std::nullopt;
  auto digest = crypto::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : digest) {
    // High half first: 0x3c becomes "3c".
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

std::optional<std::filesystem::path> current_exe_path() {
  auto p = facilities::running_executable_path();
  if (!p) return std::nullopt;
  return *p;
}

void complete_pending_update(const std::filesystem::path& data_dir, const std::filesystem::path& executable,
                             const std::function<void(const std::optional<Version>&, const std::string&)>& record_installed) {
  const auto updates = data_dir / "updates";
  const auto record_path = updates / "pending-update.json";
  auto record = read_pending_update(record_path);
  if (!record) return;
  auto digest = file_sha256_hex(executable);
  // Exact comparison: an upper-case record never matches and stays.
  if (!digest || *digest != record->sha256) return;
  // The callback runs while the record still exists, so a stop in between leaves it for the next
  // start to repeat.
  record_installed(record->version ? parse_version(*record->version) : std::nullopt, record->sha256);
  std::error_code ec;
  const std::filesystem::path old_path = record->old_path;
  if (old_path == std::filesystem::path(executable.string() + ".old") && is_regular_file_not_link(old_path)) {
    std::filesystem::remove(old_path, ec);
  }
  std::filesystem::remove(record_path, ec);
  const std::filesystem::path pending = record->pending_path;
  if (lies_directly_in(pending, updates)) std::filesystem::remove(pending, ec);
}

}  // namespace parvello
