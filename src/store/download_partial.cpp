/*
 * Names, makes, finds again and removes the folder a running download is written into. A folder is
 * known by the shape of its name and by the identity it had when made: partial_folder_at rebuilds
 * it from stored parts, and remove_partial_folder checks the name again and passes the identity on
 * to the removal. see_written_file supplies the one file identity that may go with the folder, so
 * it must run while the ".download" file is there.
 */
#include "src/store/download_partial.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/log/log.h"

namespace parvello {

namespace {

constexpr std::string_view kMark = ".parvello-part-";
constexpr std::size_t kTagDigits = 2 * kPartialTagBytes;
constexpr std::size_t kNameMax = 255;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// At most `bytes` bytes of `text`, never cutting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character and moves back: "aé" cut to 2 bytes would split the é, so end drops to 1 and "a" is
  // left.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string partial_folder_name(std::string_view file_name, std::span<const std::uint8_t, kPartialTagBytes> tag) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The mark takes 15 bytes and the tag 12, which leaves 228 of the 255 for the file name.
  std::string name(cut_utf8(file_name, kNameMax - kMark.size() - kTagDigits));
  name += kMark;
  for (const std::uint8_t byte : tag) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name;
}

bool is_partial_folder_name(std::string_view name) {
  // At least one byte must stand before the mark, so 28 is the shortest length. This also keeps
  // the subtraction below from wrapping round.
  if (name.size() <= kMark.size() + kTagDigits || name.size() > kNameMax) return false;
  // The name is later joined to a parent folder, and a slash in it could lead out of that folder.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  const std::string_view tail = name.substr(name.size() - kMark.size() - kTagDigits);
  return tail.starts_with(kMark) && std::ranges::all_of(tail.substr(kMark.size()), is_lower_hex);
}

std::optional<PartialFolder> make_partial_folder(const std::filesystem::path& destination,
                                                 std::span<const std::uint8_t, kPartialTagBytes> tag) {
  if (!destination.has_filename()) return std::nullopt;
  // The destination's folder may not exist yet (the default download folder
  // of a fresh profile): it is made as the engine would make it.
  std::error_code ec;
  // The error is not looked at here: if the parent could not be made, making the folder inside it
  // fails and gives none.
  if (destination.has_parent_path()) std::filesystem::create_directories(destination.parent_path(), ec);
  const auto path = destination.parent_path() / partial_folder_name(destination.filename().string(), tag);
  auto made = fs::make_own_folder(path);
  if (!made) return std::nullopt;
  return PartialFolder{path, *made, std::nullopt};
}

std::optional<PartialFolder> partial_folder_at(const std::filesystem::path& record_path, std::string_view name,
                                               const fs::FileIdentity& identity,
                                               const std::optional<fs::FileIdentity>& written) {
  if (!is_partial_folder_name(name) || !record_path.has_filename()) return std::nullopt;
  return PartialFolder{record_path.parent_path() / name, identity, written};
}

std::filesystem::path engine_destination(const PartialFolder& folder, const std::filesystem::path& destination) {
  return folder.path / destination.filename();
}

std::filesystem::path engine_writing_path(const PartialFolder& folder, const std::filesystem::path& destination) {
  auto path = engine_destination(folder, destination);
  // Appended to the name itself, without a separator: "a.zip" becomes "a.zip.download".
  path += ".download";
  return path;
}

std::optional<fs::FileIdentity> see_written_file(const PartialFolder& folder,
                                                 const std::filesystem::path& destination) {
  // The folder's identity is compared first, so a file in another folder now at that path is not
  // taken for the engine's.
  if (!destination.has_filename() || fs::folder_identity(folder.path) != folder.identity) return std::nullopt;
  return fs::file_identity(engine_writing_path(folder, destination));
}

bool remove_partial_folder(const PartialFolder& folder) {
  if (!is_partial_folder_name(folder.path.filename().string())) return false;
  std::span<const fs::FileIdentity> written;
  // A span of one over the value inside `folder`. Without a seen file it stays empty, and no file
  // is named for removal.
  if (folder.written) written = {&*folder.written, 1};
  if (fs::remove_own_folder(folder.path, folder.identity, written)) return true;
  // The line is written only while the same folder is still there; one that is gone or was
  // replaced gives false silently.
  if (fs::folder_identity(folder.path) == folder.identity) {
    log::log_line("[DOWNLOAD] kept " + folder.path.string() + ": it holds files the browser did not write");
  }
  return false;
}

}  // namespace parvello
